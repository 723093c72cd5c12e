// SendToSettingsWindow: reaches a running OrvaFtpServer's settings window
// from another process, as a second instance does, for the whole-program
// tests. Test tool only, never installed. It sees the windows of its own
// desktop (ORVA_DESKTOP, set like the program's).
//
//   SendToSettingsWindow wait SECONDS       the window exists (polls)
//   SendToSettingsWindow gone SECONDS       no such window any more (polls)
//   SendToSettingsWindow command ID         WM_COMMAND ID, sent: returns once handled
//   SendToSettingsWindow close              WM_CLOSE, posted
//   SendToSettingsWindow press ok|cancel    PSM_PRESSBUTTON, posted
//
// Exit codes: 0 done; 1 usage; 2 no window (within the time for wait); 3 a
// post was refused; 4 the window was still there (gone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <win32/comctl.h>

namespace {

// The caption the system gives the sheet: the title and "のプロパティ".
const char* const SHEET_CAPTION = "ORVA FTPサーバのプロパティ";

HWND findSheet()
{
    return FindWindowA("#32770", SHEET_CAPTION);
}

// Polls until the window's presence is as wanted or the seconds have passed.
bool waitFor(bool present, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if ((findSheet() != nullptr) == present) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int usage()
{
    std::fprintf(stderr, "usage: SendToSettingsWindow wait|gone SECONDS | command ID | close | press ok|cancel\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const std::string action = argv[1];
    if (action == "wait" || action == "gone") {
        if (argc != 3) return usage();
        const bool present = action == "wait";
        if (waitFor(present, std::atof(argv[2]))) return 0;
        return present ? 2 : 4;
    }
    HWND sheet = findSheet();
    if (sheet == nullptr) return 2;
    if (action == "command" && argc == 3) {
        // A dialog answers a command through its result slot, which is 0:
        // what it did shows in its effects.
        SendMessageA(sheet, WM_COMMAND, static_cast<WPARAM>(std::atoi(argv[2])), 0);
        return 0;
    }
    if (action == "close" && argc == 2) return PostMessageA(sheet, WM_CLOSE, 0, 0) ? 0 : 3;
    if (action == "press" && argc == 3) {
        const std::string button = argv[2];
        if (button != "ok" && button != "cancel") return usage();
        const WPARAM which = button == "ok" ? PSBTN_OK : PSBTN_CANCEL;
        return PostMessageA(sheet, PSM_PRESSBUTTON, which, 0) ? 0 : 3;
    }
    return usage();
}
