// Up-down, progress bar and extended combo box.
#include "../../user/tests/TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// Gives the controls a recording parent window, whose log shows the messages and notifications
// they send to it.
struct SmallControls : Clean {
    HWND parent = nullptr;
    void SetUp() override {
        Clean::SetUp();
        parent = makeRecorder();
        // Drops what was logged while the parent was being created.
        log().clear();
    }
};

TEST_F(SmallControls, UpDownKeepsItsPositionInsideTheRangeAndShowsItInTheBuddy) {
    HWND edit = makeControl("EDIT", parent, 23, 0);
    HWND spin = makeControl("msctls_updown32", parent, 24, UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ALIGNRIGHT);
    // Answers the previous buddy, and there was none.
    EXPECT_EQ(SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
    SendMessageA(spin, UDM_SETRANGE32, 1, 65535);
    SendMessageA(spin, UDM_SETPOS32, 0, 21);
    EXPECT_EQ(windowText(edit), "21");
    // Above the upper limit, so the position is held at 65535.
    SendMessageA(spin, UDM_SETPOS32, 0, 70000);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 65535);
    int low = 0, high = 0;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 65535);
    // The position read back follows what was typed into the buddy.
    SetWindowTextA(edit, "2121");
    // Starts as TRUE so that the FALSE expected below must have been written by the control.
    BOOL error = TRUE;
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 2121);
    EXPECT_FALSE(error);
    SetWindowTextA(edit, "abc");
    // "abc" is not a number. The flag was FALSE after the last call, so the control has to set it.
    SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_TRUE(error);
}

TEST_F(SmallControls, AnAlignedUpDownPlacesItselfBesideItsBuddy) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 30, 40, 100, 22, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(23)), nullptr, nullptr);
    // A zero rectangle, as the settings page passes it.
    HWND right = CreateWindowExA(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0, 0, 0, 0,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(24)), nullptr, nullptr);
    SendMessageA(right, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    RECT b{}, u{};
    GetWindowRect(edit, &b);
    GetWindowRect(right, &u);
    EXPECT_GT(u.right - u.left, 0);
    EXPECT_EQ(u.left, b.right);
    // The up-down takes its room from the buddy. The edit starts out 100 wide; if the up-down is w
    // wide, the edit shrinks to 100 - w and the two together still cover 100.
    EXPECT_EQ(u.right - b.left, 100);
    EXPECT_EQ(u.top, b.top);
    EXPECT_EQ(u.bottom, b.bottom);
    EXPECT_EQ(b.bottom - b.top, 22);
    // Without an alignment style nothing moves.
    HWND plain = makeControl("EDIT", parent, 25, 0);
    HWND loose = makeControl("msctls_updown32", parent, 26, 0);
    RECT before{}, after{};
    GetWindowRect(loose, &before);
    SendMessageA(loose, UDM_SETBUDDY, reinterpret_cast<WPARAM>(plain), 0);
    GetWindowRect(loose, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
}

TEST_F(SmallControls, UpDownClicksAskTheParentFirstThenReportAScroll) {
    HWND edit = makeControl("EDIT", parent, 23, 0);
    HWND spin = makeControl("msctls_updown32", parent, 24, UDS_SETBUDDYINT);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageA(spin, UDM_SETRANGE32, 0, 2000);
    SendMessageA(spin, UDM_SETPOS32, 0, 999);
    bool refuse = true;
    std::vector<NMUPDOWN> asked;
    // Answers UDN_DELTAPOS in place of the parent: true means the message is handled, with r as
    // its result. Other messages return false.
    log().handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != UDN_DELTAPOS) return false;
        // The structure is copied, because the pointer is good only during the notification.
        asked.push_back(*reinterpret_cast<NMUPDOWN*>(l));
        // A non-zero answer refuses the change, so the first click leaves 999 and sends no
        // WM_VSCROLL. The second is allowed and moves 999 to 1000.
        r = refuse ? 1 : 0;
        return true;
    };
    clickUpDown(spin, 1);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 999);
    EXPECT_TRUE(log().of(WM_VSCROLL).empty());
    refuse = false;
    clickUpDown(spin, 1);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 1000);
    EXPECT_EQ(windowText(edit), "1,000");  // thousands separators unless UDS_NOTHOUSANDS
    ASSERT_EQ(asked.size(), 2u);
    // The notification comes before the change, so iPos is still the old position and iDelta the
    // step about to be added.
    EXPECT_EQ(asked[1].iPos, 999);
    EXPECT_EQ(asked[1].iDelta, 1);
    ASSERT_FALSE(log().of(WM_VSCROLL).empty());
    EXPECT_EQ(LOWORD(log().of(WM_VSCROLL)[0].wParam), SB_THUMBPOSITION);
    // The new position travels in the high word, beside the scroll code in the low word.
    EXPECT_EQ(HIWORD(log().of(WM_VSCROLL)[0].wParam), 1000);
    EXPECT_EQ(log().of(WM_VSCROLL)[0].lParam, reinterpret_cast<LPARAM>(spin));
}

TEST_F(SmallControls, ProgressBarAnswersPreviousValuesAndWrapsWhenSteppingPastTheEnd) {
    HWND bar = makeControl("msctls_progress32", parent, 41, 0);
    // PBM_SETRANGE answers the range it replaces, here the default 0 to 100. PBM_SETSTEP below
    // answers the default step of 10 in the same way.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageA(bar, PBM_SETSTEP, 20, 0), 10);
    EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 20);
    EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 40);
    // Three steps of 20 reach 60, which is 10 past the end of 50, so the bar wraps to 10. The
    // steps themselves answered the positions before them: 0, 20 and 40.
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 10);
    // Answers the old position 10. Unlike a step, setting 80 does not wrap but stops at the limit
    // of 50.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 80, 0), 10);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50);
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iHigh, 50);
}

TEST_F(SmallControls, ExtendedComboInsertsAtAnIndexAndRefusesOnePastTheEnd) {
    HWND combo = makeControl("COMBOBOXEX32", parent, 5, CBS_DROPDOWNLIST);
    ASSERT_NE(combo, nullptr);
    const char* texts[] = {"0", "1", "2"};
    for (int i = 0; i < 3; ++i) {
        COMBOBOXEXITEMA item{};
        item.mask = CBEIF_TEXT;
        // Equal to the number of items so far, so this adds at the end, which is allowed.
        item.iItem = i;
        item.pszText = const_cast<char*>(texts[i]);
        EXPECT_EQ(SendMessageA(combo, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    COMBOBOXEXITEMA far{};
    far.mask = CBEIF_TEXT;
    // With three items the highest index that can be inserted at is 3. The refusal must also leave
    // the count as it was.
    far.iItem = 7;
    far.pszText = const_cast<char*>("x");
    EXPECT_EQ(SendMessageA(combo, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&far)), -1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    char text[8];
    COMBOBOXEXITEMA get{};
    get.mask = CBEIF_TEXT;
    get.iItem = 1;
    get.pszText = text;
    // The text is copied into the caller's buffer, so its size has to be given.
    get.cchTextMax = sizeof text;
    EXPECT_TRUE(SendMessageA(combo, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_STREQ(text, "1");
}

}  // namespace
