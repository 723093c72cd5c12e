#include "Launcher.h"

#include "orva3/windows/Process/Process.h"

namespace {
// The setup wizard's program, as its file is named on this system.
const char* const wizardProgram = ".\\data\\appProg\\bin\\ZebInstaller";
const char* const wizardDirectory = ".\\data\\appProg\\bin\\";
}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    orva3::windows::Process process;
    process.start(wizardProgram, "", wizardDirectory, INFINITE);
    process.close();
    return 0;
}
