// WM_PASTE of the edit control and the beep counter the toolkit's numeric
// box is tested with.
#include <cstring>
#include <win32/handle.h>

#include "TestWindows.h"

using namespace testwin;

namespace {

void putText(const char* text) {
    // A failed ASSERT here returns from this helper only, so the calling test goes on.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One byte more than the length, so that the terminating NUL is copied too: CF_TEXT data ends
    // at its NUL.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    // The clipboard owns the block from here on, so it is not freed here.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

struct EditPaste : Clean {};

TEST_F(EditPaste, WmPasteReplacesTheSelectionWithTheClipboardText) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, "12345");
    putText("ab");
    SendMessageA(edit, EM_SETSEL, 1, 3);
    // Drops what creating the control sent to the parent, so the count below covers the paste
    // alone.
    log().clear();
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(win32::testing::windowText(edit), "1ab45");
    // Positions 1 to 3 held "23". The two pasted bytes take their place, which leaves an empty
    // selection behind them at 1 + 2 = 3.
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(3, 3));
    EXPECT_EQ(log().of(WM_COMMAND).size(), 2u);  // EN_UPDATE, EN_CHANGE
}

TEST_F(EditPaste, ASingleLineBoxTakesTheFirstLineAndCtrlVPastesToo) {
    HWND parent = makeRecorder();
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL, "");
    putText("one\r\ntwo");
    // Ctrl+V arrives as character 22, V being the 22nd letter.
    SendMessageA(edit, WM_CHAR, 22, 0);
    EXPECT_EQ(win32::testing::windowText(edit), "one");
}

TEST_F(EditPaste, ReadOnlyOrEmptyClipboardLeavesTheText) {
    HWND parent = makeRecorder();
    HWND readOnly = makeControl("EDIT", parent, 3, ES_READONLY, "x");
    putText("y");
    SendMessageA(readOnly, WM_PASTE, 0, 0);
    EXPECT_EQ(win32::testing::windowText(readOnly), "x");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // This box is writable, so only the empty clipboard can keep its text unchanged.
    HWND edit = makeControl("EDIT", parent, 4, 0, "z");
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(win32::testing::windowText(edit), "z");
}

TEST(MessageBeep, EachCallIsCounted) {
    // Only the difference is checked, since earlier tests in the same process may have beeped.
    unsigned before = win32::testing::beepCount();
    MessageBeep(MB_OK);
    MessageBeep(0xFFFFFFFF);
    EXPECT_EQ(win32::testing::beepCount(), before + 2);
}

}  // namespace
