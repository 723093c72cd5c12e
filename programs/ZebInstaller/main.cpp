// The setup wizard's program: the Win32 entry point with the program's
// module instance. The launcher starts it with its own folder of the
// distribution medium (data/appProg/bin) as working directory.
#include "wizard/InstallerMain.h"

int main() { return WinMain(installerInstance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL); }
