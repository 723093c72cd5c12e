// WizardDriver: presses the buttons of a wizard sheet in another process, as
// a person would, for the whole-program tests. Not part of the product.
//
//   WizardDriver CAPTION ACTION...
//
// CAPTION is the sheet's caption in UTF-8. Both processes must share a
// desktop (ORVA_DESKTOP). Each press is sent and waits until the wizard has
// handled it, so the actions run strictly one after the other:
//
//   wait          wait (up to 60 s) until the sheet is there
//   next, back, finish, cancel
//                 press that button once
//   close         the sheet's close box
//   finish-until-gone
//                 press Finish again and again until the sheet has gone
//                 (refused presses are how a page holds the wizard)
//   gone          wait (up to 60 s) until the sheet has gone
//   alive         the sheet must still be there
//
// Exit codes: 0 every action done; 1 an action failed or timed out; 2 usage.
#include <cstdio>
#include <string>

#include <win32/codepage.h>
#include <win32/comctl.h>
#include <win32/sync.h>
#include <win32/time.h>
#include <win32/user.h>

namespace {

constexpr ULONGLONG LIMIT_MS = 60000;
constexpr DWORD POLL_MS = 50;

HWND findSheet(const std::string& caption)
{
    return FindWindowA("#32770", caption.c_str());
}

template <class Done>
bool waitUntil(Done done)
{
    const ULONGLONG end = GetTickCount64() + LIMIT_MS;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(POLL_MS);
    }
    return true;
}

bool press(HWND sheet, int button)
{
    if (!IsWindow(sheet)) return false;
    SendMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: WizardDriver CAPTION ACTION...\n");
        return 2;
    }
    std::string caption;
    if (!win32::cp932::fromUtf8(argv[1], caption)) {
        std::fprintf(stderr, "WizardDriver: the caption has no Shift_JIS form\n");
        return 2;
    }
    HWND sheet = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        bool done = false;
        if (action == "wait") {
            done = waitUntil([&] { return (sheet = findSheet(caption)) != nullptr; });
        } else if (action == "next") {
            done = press(sheet, PSBTN_NEXT);
        } else if (action == "back") {
            done = press(sheet, PSBTN_BACK);
        } else if (action == "finish") {
            done = press(sheet, PSBTN_FINISH);
        } else if (action == "cancel") {
            done = press(sheet, PSBTN_CANCEL);
        } else if (action == "close") {
            done = IsWindow(sheet) != FALSE;
            if (done) SendMessageA(sheet, WM_CLOSE, 0, 0);
        } else if (action == "finish-until-gone") {
            done = waitUntil([&] { return !press(sheet, PSBTN_FINISH) || !IsWindow(sheet); });
        } else if (action == "gone") {
            done = waitUntil([&] { return !IsWindow(sheet); });
        } else if (action == "alive") {
            done = IsWindow(sheet) != FALSE;
        } else {
            std::fprintf(stderr, "WizardDriver: unknown action %s\n", action.c_str());
            return 2;
        }
        if (!done) {
            std::fprintf(stderr, "WizardDriver: %s failed\n", action.c_str());
            return 1;
        }
    }
    return 0;
}
