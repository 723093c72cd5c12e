// The test-driving entry points of win32/testing.h.

#include <thread>
#include <win32/testing.h>

#include "Controls.h"
#include "Responders.h"
#include "View.h"
#include "WindowManager.h"

namespace win32::shell {
std::vector<testing::TrayIcon> icons();
bool clickIcon(HWND window, UINT id, UINT mouseMessage);
}  // namespace win32::shell

namespace win32::user {

std::vector<testing::MenuItem> menuItemsOf(HMENU menu);

namespace {

// Allocated once and not deleted, as the two responders below are: a thread that still asks while
// the process runs its static destructors finds them intact.
std::mutex& responderMutex() {
    static auto* m = new std::mutex;
    return *m;
}
testing::MessageBoxResponder& boxResponder() {
    static auto* r = new testing::MessageBoxResponder;
    return *r;
}
testing::MenuResponder& popupResponder() {
    static auto* r = new testing::MenuResponder;
    return *r;
}

}  // namespace

// Answers a copy, so the lock is already released when the responder runs and the responder may
// itself call setMessageBoxResponder.
testing::MessageBoxResponder messageBoxResponder() {
    std::lock_guard lock(responderMutex());
    return boxResponder();
}

testing::MenuResponder menuResponder() {
    std::lock_guard lock(responderMutex());
    return popupResponder();
}

}  // namespace win32::user

namespace win32::testing {

using namespace win32::user;

void setMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard lock(responderMutex());
    boxResponder() = std::move(responder);
}

void setMenuResponder(MenuResponder responder) {
    std::lock_guard lock(responderMutex());
    popupResponder() = std::move(responder);
}

std::vector<MenuItem> menuItems(HMENU menu) { return menuItemsOf(menu); }

void setTrayAvailable(bool available) { setHeadlessTray(available); }
std::vector<TrayIcon> trayIcons() { return win32::shell::icons(); }
bool clickTrayIcon(HWND window, UINT id, UINT mouseMessage) { return win32::shell::clickIcon(window, id, mouseMessage); }

void useFakeClock(bool fake) { setFakeClock(fake); }
void advanceClock(DWORD milliseconds) { advanceFakeClock(milliseconds); }

// Looks before it checks the time, so a timeout of 0 still gives one look. The calling thread
// sleeps 2 ms between looks and dispatches no messages, so the window has to come from another
// thread or process. The deadline runs on the real steady clock, which useFakeClock does not
// touch.
HWND waitForWindow(LPCSTR cls, LPCSTR caption, DWORD timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        HWND found = FindWindowA(cls, caption);
        if (found) return found;
        if (std::chrono::steady_clock::now() >= until) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<HWND> children(HWND parent) { return childrenOf(parent); }

// Depth first: a child is tested, then everything below it, before its next sibling. A null class
// or text matches anything; a text has to match whole. Null when the tree holds no match.
HWND findChild(HWND parent, LPCSTR cls, LPCSTR text) {
    for (HWND c : childrenOf(parent)) {
        if ((!cls || classIs(c, cls)) && (!text || rawText(c) == text)) return c;
        if (HWND deeper = findChild(c, cls, text)) return deeper;
    }
    return nullptr;
}

// The direct children are tried before any deeper level, so with the same id on a dialog's own
// button and inside a nested page the dialog's own wins. Below that the search goes branch by
// branch.
HWND findControl(HWND parent, int id) {
    if (HWND own = GetDlgItem(parent, id)) return own;
    for (HWND c : childrenOf(parent))
        if (HWND deeper = findControl(c, id)) return deeper;
    return nullptr;
}

std::string windowText(HWND hwnd) { return rawText(hwnd); }
std::string className(HWND hwnd) { return classNameOf(hwnd); }

// Answers how many messages were dispatched; a WM_QUIT is not counted.
int pumpMessages() {
    int count = 0;
    MSG msg;
    // Bounded, so that a window that never validates cannot hang a test.
    while (count < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Taking the message off the queue used it up; it is posted again with its exit code
            // so that the program's own loop still ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++count;
    }
    return count;
}

void clickButton(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }

// Goes byte by byte, so a two-byte Shift_JIS character arrives as two WM_CHAR messages, lead byte
// first. The unsigned type matters: byte 0x82 from a signed char would be widened to a huge wParam
// instead of 0x82.
void typeText(HWND edit, const std::string& text) {
    for (unsigned char c : text) {
        SendMessageA(edit, WM_KEYDOWN, c, 0);
        SendMessageA(edit, WM_CHAR, c, 0);
        SendMessageA(edit, WM_KEYUP, c, 0);
    }
}

void selectComboItem(HWND combo, int index) {
    runOnWindowThread(combo, [&] { userSelectComboItem(combo, index); });
}
void clickListItem(HWND list, int row, int column) {
    runOnWindowThread(list, [&] { userClickListItem(list, row, column, NM_CLICK); });
}
void doubleClickListItem(HWND list, int row, int column) {
    runOnWindowThread(list, [&] { userClickListItem(list, row, column, NM_DBLCLK); });
}
void rightClickListItem(HWND list, int row, int column) {
    runOnWindowThread(list, [&] { userClickListItem(list, row, column, NM_RCLICK); });
}
void clickListColumn(HWND list, int column) {
    runOnWindowThread(list, [&] { userClickListColumn(list, column); });
}
void clickUpDown(HWND updown, int delta) {
    runOnWindowThread(updown, [&] { userClickUpDown(updown, delta); });
}
void selectTab(HWND tab, int index) {
    runOnWindowThread(tab, [&] { userSelectTab(tab, index); });
}

// The lambda fills look by reference and look is returned straight after, so this depends on
// runOnWindowThread coming back only once the lambda has run. wizardButtons depends on the same.
CellLook listCellLook(HWND list, int row, int column) {
    CellLook look;
    runOnWindowThread(list, [&] { win32::user::listCellLook(list, row, column, look.text, look.background, look.customised); });
    return look;
}

// Reads the colours recorded in the window and causes no paint itself, so a pending paint has to
// be pumped first. A handle that is not found gives the default ControlColours.
ControlColours controlColours(HWND control) {
    ControlColours c;
    auto w = find(control);
    if (!w) return c;
    std::lock_guard lock(win32::user::mutex());
    c.painted = w->painted;
    c.text = w->paintText;
    c.background = w->paintBack;
    c.brush = w->paintBrush;
    return c;
}

DWORD wizardButtons(HWND sheet) {
    DWORD buttons = 0;
    runOnWindowThread(sheet, [&] { buttons = sheetWizardButtons(sheet); });
    return buttons;
}

}  // namespace win32::testing
