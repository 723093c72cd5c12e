// WizardRemote: drives the real setup wizard, started by the launcher in
// another process, with the integer messages that cross between processes
// on a shared desktop (ORVA_DESKTOP): it finds the wizard's sheet by its
// caption, presses Next and Back and sees the page change, then Cancel.
// For the whole-program test only. Exit code 0 when every step did what it
// should; each failed step is printed.
#include <cstdio>
#include <thread>
#include <win32/comctl.h>
#include <win32/testing.h>

namespace {

const char* const sheetCaption = "ORVA FTPサーバ　－インストーラー－";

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

}  // namespace

int main() {
    HWND sheet = win32::testing::waitForWindow("#32770", sheetCaption, 30000);
    if (!step(sheet != nullptr, "the wizard's sheet is found on the desktop")) return 1;
    LRESULT welcome = currentPage(sheet);
    if (!step(welcome != 0, "it shows a page")) return 1;
    bool ok = step(PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0) != FALSE, "Next is pressed");
    ok = step(waitForPage(sheet, welcome, false), "Next moves to the licence page") && ok;
    ok = step(PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0) != FALSE, "Back is pressed") && ok;
    ok = step(waitForPage(sheet, welcome, true), "Back returns to the welcome page") && ok;
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = !IsWindow(sheet);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ok = step(gone, "Cancel closes the wizard") && ok;
    return ok ? 0 : 1;
}
