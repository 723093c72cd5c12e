// The tray icon: add, modify, delete, the missing tray, the tip and clicks.
#include <win32/shell.h>

#include "../../user/tests/TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// Adds, changes and removes a tray icon through Shell_NotifyIconA and compares the return values
// with what trayIcons lists. SetUp makes the tray available and fills one valid data block with a
// fresh owner window, so a test changes only the field it is about. TearDown deletes the icon,
// whether or not it is still there, and turns the tray back on for whichever test comes next.
struct NotifyIcon : Clean {
    HWND owner = nullptr;
    NOTIFYICONDATAA data{};
    void SetUp() override {
        Clean::SetUp();
        setTrayAvailable(true);
        owner = makeRecorder();
        data.cbSize = 88;
        data.hWnd = owner;
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_APP + 1;
        data.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        std::strcpy(data.szTip, "起動中");
    }
    void TearDown() override {
        Shell_NotifyIconA(NIM_DELETE, &data);
        setTrayAvailable(true);
        Clean::TearDown();
    }
};

TEST_F(NotifyIcon, AddModifyDeleteFollowTheIconsPresence) {
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    // A second add for the same window and id is refused and must leave the one icon in place.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    ASSERT_EQ(trayIcons().size(), 1u);
    EXPECT_EQ(trayIcons()[0].tip, "起動中");
    std::strcpy(data.szTip, "停止中");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_EQ(trayIcons()[0].tip, "停止中");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(NotifyIcon, AnIconIsDeletedAfterItsWindowHasGone) {
    HWND gone = makeRecorder();
    // The copy names another window, so the delete in TearDown would not match this icon; the test
    // has to remove it itself.
    NOTIFYICONDATAA late = data;
    late.hWnd = gone;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &late));
    DestroyWindow(gone);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &late));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &late));
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(NotifyIcon, AddFailsWhenNoTrayIsThere) {
    setTrayAvailable(false);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(NotifyIcon, ATipEndingInHalfADoubleByteCharacterLosesTheHalf) {
    std::string tip(62, 'a');
    tip += "あ";  // the lead byte is byte 63, its trail byte does not fit
    // Clears the tip from SetUp and leaves a zero behind the 63 bytes copied next: 62 letters and
    // the lone lead byte.
    std::memset(data.szTip, 0, sizeof data.szTip);
    std::memcpy(data.szTip, tip.data(), 63);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(trayIcons()[0].tip, std::string(62, 'a'));
}

TEST_F(NotifyIcon, AClickReachesTheOwnerAsItsCallbackMessage) {
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_TRUE(clickTrayIcon(owner, 1, WM_LBUTTONDBLCLK));
    // No icon has id 2, so this click must fail and add no message; exactly one is expected below.
    EXPECT_FALSE(clickTrayIcon(owner, 2, WM_LBUTTONDBLCLK));
    pumpMessages();
    auto got = log().of(WM_APP + 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].lParam, WM_LBUTTONDBLCLK);
}

}  // namespace
