// WizardRemote: reaches the product's windows in another process with the
// integer messages that cross between processes on a shared desktop
// (ORVA_DESKTOP). For the whole-program test only.
//
//   WizardRemote walk          finds the setup wizard's sheet by its caption,
//                              presses Next and Back and sees the page
//                              change, then Cancel, and sees it go
//   WizardRemote close-server  presses OK on the installed server's settings
//                              window, which ends the program
//
// Exit code 0 when every step did what it should; each failed step is printed.
#include <cstdio>
#include <string>
#include <thread>
#include <win32/comctl.h>
#include <win32/testing.h>

namespace {

const char* const sheetCaption = "ORVA FTPサーバ　－インストーラー－";
const char* const serverCaption = "ORVA FTPサーバのプロパティ";

LRESULT currentPage(HWND sheet) { return SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// Waits until the current page differs from (or, with same, equals) the one given.
bool waitForPage(HWND sheet, LRESULT page, bool same) {
    for (int i = 0; i < 3000; ++i) {
        LRESULT now = currentPage(sheet);
        if (now != 0 && (now == page) == same) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool step(bool done, const char* what) {
    if (!done) std::printf("WizardRemote: failed: %s\n", what);
    return done;
}

bool waitUntilGone(HWND window) {
    for (int i = 0; i < 3000; ++i) {
        if (!IsWindow(window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int closeServer() {
    HWND sheet = win32::testing::waitForWindow("#32770", serverCaption, 30000);
    if (!step(sheet != nullptr, "the server's settings window is found on the desktop")) return 1;
    if (!step(PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0) != FALSE, "OK is pressed")) return 1;
    return step(waitUntilGone(sheet), "the settings window closes") ? 0 : 1;
}

int walk() {
    HWND sheet = win32::testing::waitForWindow("#32770", sheetCaption, 30000);
    if (!step(sheet != nullptr, "the wizard's sheet is found on the desktop")) return 1;
    LRESULT welcome = currentPage(sheet);
    if (!step(welcome != 0, "it shows a page")) return 1;
    bool ok = step(PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0) != FALSE, "Next is pressed");
    ok = step(waitForPage(sheet, welcome, false), "Next moves to the licence page") && ok;
    ok = step(PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0) != FALSE, "Back is pressed") && ok;
    ok = step(waitForPage(sheet, welcome, true), "Back returns to the welcome page") && ok;
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ok = step(waitUntilGone(sheet), "Cancel closes the wizard") && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "walk") return walk();
    if (mode == "close-server") return closeServer();
    std::fprintf(stderr, "usage: WizardRemote walk|close-server\n");
    return 2;
}
