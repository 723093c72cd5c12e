// The notification-area icon: add, modify, remove, and hiding the window
// with it.
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/TaskTray/TaskTray.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Image;
using orva3::windows::TaskTray;
using win32::testing::trayIcons;

namespace {

// WM_APP starts the range of messages an application may define for itself, so this one does not
// clash with a system message.
constexpr UINT trayMessage = WM_APP + 1;

// Gives each test a host window and two images. Both load the same stock icon, at 16 and at 32
// pixels, so that modify has a second image to switch to.
struct TaskTrayTest : toolkit::Fixture {
    HWND window = nullptr;
    Image icon;
    Image otherIcon;
    void SetUp() override {
        // The base fixture is set up before the window is made and the icons are loaded.
        Fixture::SetUp();
        window = toolkit::makeHost();
        icon.load(nullptr, IDI_APPLICATION, IMAGE_ICON, 16, 16, LR_SHARED);
        otherIcon.load(nullptr, IDI_APPLICATION, IMAGE_ICON, 32, 32, LR_SHARED);
    }
};

TEST_F(TaskTrayTest, AddShowsTheStoredValuesAndModifyBeforeAddChangesNothing) {
    TaskTray tray;
    tray.set(window, 1, &icon, trayMessage, "停止中");
    EXPECT_TRUE(trayIcons().empty());  // set shows nothing
    // The refused modify must not store its values either: the add that follows still shows the
    // first tip and the first icon.
    EXPECT_EQ(tray.modify(&otherIcon, "稼働中"), 0);
    EXPECT_EQ(tray.add(), 1);
    EXPECT_EQ(tray.isShown(), 1);
    auto icons = trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].window, window);
    EXPECT_EQ(icons[0].id, 1u);
    EXPECT_EQ(icons[0].callbackMessage, trayMessage);
    EXPECT_EQ(icons[0].tip, "停止中");
    EXPECT_EQ(icons[0].icon, icon.getIcon());

    EXPECT_EQ(tray.modify(&otherIcon, "稼働中"), 1);
    EXPECT_EQ(trayIcons()[0].tip, "稼働中");
    EXPECT_EQ(trayIcons()[0].icon, otherIcon.getIcon());
}

TEST_F(TaskTrayTest, TipsAreCutToSixtyThreeBytesNeverInsideADoubleByteCharacter) {
    // The tip field holds 63 bytes and a zero. After 62 letters a two-byte character would need
    // 64, so it is dropped and 62 remain. After 61 letters the first character ends exactly at 63
    // and is kept, while the second is dropped.
    struct Case {
        std::string tip;
        std::string shown;
    } cases[] = {
        {std::string(100, 'a'), std::string(63, 'a')},
        {std::string(63, 'b'), std::string(63, 'b')},
        // A double-byte character over bytes 63 and 64 is left out whole.
        {std::string(62, 'c') + "表示", std::string(62, 'c')},
        {std::string(61, 'd') + "表示", std::string(61, 'd') + "表"},
    };
    for (const Case& c : cases) {
        // A tray for each case, removed at the end of the round, so that index 0 is the icon of
        // this case.
        TaskTray tray;
        tray.set(window, 2, &icon, trayMessage, c.tip);
        ASSERT_EQ(tray.add(), 1);
        EXPECT_EQ(trayIcons()[0].tip, c.shown);
        EXPECT_EQ(tray.remove(), 1);
    }
}

TEST_F(TaskTrayTest, RemoveTwiceAnswersZeroTheSecondTimeAndTheDestructorRemoves) {
    {
        TaskTray tray;
        tray.set(window, 3, &icon, trayMessage, "x");
        tray.add();
        EXPECT_EQ(tray.remove(), 1);
        EXPECT_EQ(tray.isShown(), 0);
        EXPECT_EQ(tray.remove(), 0);
        // Added again after the removal, so that the destructor at the end of the block has an
        // icon to remove.
        tray.add();
    }
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(TaskTrayTest, TheDestructorRemovesTheIconAfterTheWindowHasGone) {
    {
        // The tray sends its delete with the stored window handle and id, so it needs no living
        // window; the icon must be gone even though the handle no longer names one.
        TaskTray tray;
        tray.set(window, 4, &icon, trayMessage, "起動中");
        ASSERT_EQ(tray.add(), 1);
        // The sheet's window goes first; its pages' members go afterwards.
        DestroyWindow(window);
    }
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(TaskTrayTest, MoveToTrayHidesTheWindowAndRestoreBringsItBack) {
    TaskTray tray;
    tray.set(window, 4, &icon, trayMessage, "ＯＲＶＡ");
    EXPECT_EQ(tray.restoreFromTray(window), 0);  // not shown: the window is untouched
    EXPECT_TRUE(IsWindowVisible(window));

    // Compared with 0 because moveToTray passes on the answer of add, where anything but 0 means
    // that the icon is there.
    EXPECT_NE(tray.moveToTray(window), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(trayIcons().size(), 1u);
    // Clicks on the icon reach the window as the callback message.
    EXPECT_TRUE(win32::testing::clickTrayIcon(window, 4, WM_LBUTTONDBLCLK));

    EXPECT_EQ(tray.restoreFromTray(window), 1);
    EXPECT_TRUE(IsWindowVisible(window));
    // moveToTray minimised the window before hiding it, so showing it is not enough: it must also
    // be restored from the minimised state.
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(trayIcons().empty());
}

TEST_F(TaskTrayTest, WithoutATrayTheWindowComesBack) {
    // Makes the shell refuse the add. By then moveToTray has already minimised and hidden the
    // window, so the checks below cover the path that undoes both.
    win32::testing::setTrayAvailable(false);
    TaskTray tray;
    tray.set(window, 5, &icon, trayMessage, "x");
    EXPECT_EQ(tray.moveToTray(window), 0);
    EXPECT_EQ(tray.isShown(), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
}

}  // namespace
