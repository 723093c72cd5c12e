// The edit control's selection as a person makes it with the keyboard:
// Shift with the arrows, Home and End moves the caret and keeps the anchor,
// Ctrl+A selects everything, and Ctrl+C and Ctrl+X (WM_COPY, WM_CUT) put
// the selection on the clipboard (not from a password box).
#include <cstring>
#include <win32/handle.h>

#include "../Controls.h"
#include "../WindowManager.h"
#include "TestWindows.h"

using namespace testwin;
using win32::testing::windowText;

namespace {

struct EditSelection : Clean {};

// Keys as the view queues them: Shift, if asked, is held around the key.
void press(HWND edit, WPARAM key, bool shift) {
    if (shift) win32::user::postInput(0, inputOf(edit, WM_KEYDOWN, VK_SHIFT));
    win32::user::postInput(0, inputOf(edit, WM_KEYDOWN, key));
    win32::user::postInput(0, inputOf(edit, WM_KEYUP, key));
    if (shift) win32::user::postInput(0, inputOf(edit, WM_KEYUP, VK_SHIFT));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::pair<size_t, size_t> anchorAndCaret(HWND edit) {
    size_t anchor = 0, caret = 0;
    win32::user::editSelection(edit, anchor, caret);
    return {anchor, caret};
}

std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
        text = bytes;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST_F(EditSelection, ShiftWithTheCaretKeysExtendsFromTheAnchor) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_AUTOHSCROLL, "ab日本cd");  // 日本: two bytes each
    struct Step {
        WPARAM key;
        bool shift;
        size_t anchor, caret;  // afterwards, in bytes
    } steps[] = {
        {VK_END, false, 8, 8},   {VK_LEFT, true, 8, 7},  {VK_LEFT, true, 8, 6},   {VK_LEFT, true, 8, 4},
        {VK_RIGHT, true, 8, 6},  {VK_HOME, true, 8, 0},  {VK_LEFT, false, 0, 0},  {VK_RIGHT, true, 0, 1},
        {VK_END, true, 0, 8},    {VK_RIGHT, false, 8, 8}, {VK_HOME, false, 0, 0},
    };
    for (const Step& s : steps) {
        press(edit, s.key, s.shift);
        EXPECT_EQ(anchorAndCaret(edit), std::make_pair(s.anchor, s.caret)) << "key " << s.key << " shift " << s.shift;
    }
    // EM_GETSEL answers the selection in order whichever end the caret is.
    press(edit, VK_END, false);
    press(edit, VK_HOME, true);
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 8));
    // A left arrow without Shift closes a selection at its left end.
    SendMessageA(edit, EM_SETSEL, 2, 6);
    press(edit, VK_LEFT, false);
    EXPECT_EQ(anchorAndCaret(edit), std::make_pair(size_t{2}, size_t{2}));
}

TEST_F(EditSelection, EmSetSelPutsTheCaretAtItsSecondPosition) {
    HWND edit = makeControl("EDIT", makeRecorder(), 3, ES_AUTOHSCROLL, "abcdef");
    SendMessageA(edit, EM_SETSEL, 5, 1);
    EXPECT_EQ(anchorAndCaret(edit), std::make_pair(size_t{5}, size_t{1}));
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(1, 5));
    press(edit, VK_RIGHT, true);  // from the caret, on the left
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(2, 5));
}

TEST_F(EditSelection, CtrlASelectsAllAndCtrlCCopiesAlsoInAReadOnlyBox) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_READONLY, "読むだけ");
    SendMessageA(edit, WM_CHAR, 1, 0);  // Ctrl+A
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 8));
    SendMessageA(edit, WM_CHAR, 3, 0);  // Ctrl+C
    EXPECT_EQ(clipboardText(), "読むだけ");
    SendMessageA(edit, WM_CHAR, 24, 0);  // Ctrl+X copies, and leaves the text
    EXPECT_EQ(windowText(edit), "読むだけ");
}

TEST_F(EditSelection, CtrlXCutsTheSelectionAndAPasswordBoxCopiesNothing) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, "keep-cut");
    SendMessageA(edit, EM_SETSEL, 4, 8);
    log().clear();
    SendMessageA(edit, WM_CHAR, 24, 0);  // Ctrl+X
    EXPECT_EQ(windowText(edit), "keep");
    EXPECT_EQ(clipboardText(), "-cut");
    EXPECT_EQ(log().of(WM_COMMAND).size(), 2u);  // EN_UPDATE, EN_CHANGE

    HWND secret = makeControl("EDIT", parent, 4, ES_PASSWORD, "secret");
    SendMessageA(secret, WM_CHAR, 1, 0);
    SendMessageA(secret, WM_CHAR, 3, 0);
    SendMessageA(secret, WM_CHAR, 24, 0);
    EXPECT_EQ(clipboardText(), "-cut");
    EXPECT_EQ(windowText(secret), "secret");
}

}  // namespace

// A combo box's edit field takes the same keys: typing goes in at the caret,
// Shift with Home and End selects, Ctrl+A selects everything and what is
// typed then replaces it; CB_GETEDITSEL answers the selection.
TEST_F(EditSelection, AComboBoxEditFieldTakesTheKeysOfAnEditBox) {
    HWND combo = makeControl("COMBOBOX", makeRecorder(), 4, CBS_DROPDOWN, "");
    SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("421"));
    EXPECT_EQ(anchorAndCaret(combo), std::make_pair(size_t{0}, size_t{0})) << "text set by the program";
    press(combo, VK_END, false);
    SendMessageA(combo, WM_CHAR, '0', 0);
    EXPECT_EQ(windowText(combo), "4210");
    press(combo, VK_HOME, false);
    SendMessageA(combo, WM_CHAR, '5', 0);
    EXPECT_EQ(windowText(combo), "54210") << "typed at the caret, not at the end";
    press(combo, VK_END, true);
    EXPECT_EQ(anchorAndCaret(combo), std::make_pair(size_t{1}, size_t{5}));
    DWORD start = 0, end = 0;
    SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(DWORD{1}, DWORD{5}));
    SendMessageA(combo, WM_CHAR, '3', 0);
    EXPECT_EQ(windowText(combo), "53");
    SendMessageA(combo, WM_CHAR, 1, 0);  // Ctrl+A
    SendMessageA(combo, WM_CHAR, '7', 0);
    EXPECT_EQ(windowText(combo), "7");
    SendMessageA(combo, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(windowText(combo), "");
}
