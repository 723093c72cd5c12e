// Popup menus: items by position, separators, enabling, tracking.
#include "orva3/windows/Menu/PopUpMenu.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Menu;
using orva3::windows::PopUpMenu;
using win32::testing::MenuItem;

namespace {

struct MenuTest : toolkit::Fixture {};

TEST_F(MenuTest, WithoutAMenuEveryOperationAnswersZero) {
    PopUpMenu menu;
    EXPECT_EQ(menu.addItem("a", 1), 0);
    EXPECT_EQ(menu.addSeparator(), 0);
    EXPECT_EQ(menu.enableItem(1, MF_GRAYED), 0);
    EXPECT_EQ(menu.trackAtCursor(nullptr, 0, nullptr), 0);
    EXPECT_EQ(menu.destroy(), 0);
}

TEST_F(MenuTest, ItemsGoInByPositionWithAndWithoutCommandIds) {
    PopUpMenu menu;
    ASSERT_NE(menu.create(), nullptr);
    EXPECT_TRUE(menu.addItem("切断", 40001));
    EXPECT_TRUE(menu.addSeparator());
    EXPECT_TRUE(menu.addItem("情報", -1));
    // Inserting at position 0 pushes the earlier items down by one, so 40001, added first, is
    // expected at index 1 and the separator at index 2.
    EXPECT_TRUE(menu.insertItem(0, "先頭", 40000));
    std::vector<MenuItem> items = win32::testing::menuItems(menu.getHandle());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "先頭");
    EXPECT_EQ(items[0].id, 40000u);
    EXPECT_EQ(items[1].id, 40001u);
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, "情報");
    EXPECT_EQ(items[3].id, 0u);  // no command id

    // MF_ENABLED is 0, which is also the answer without a menu; the second call, answering
    // MF_GRAYED, shows that the first one really changed the item.
    EXPECT_EQ(menu.enableItem(40001, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(menu.enableItem(40001, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));

    // A new create replaces the menu.
    HMENU first = menu.getHandle();
    menu.create();
    EXPECT_NE(menu.getHandle(), first);
    EXPECT_FALSE(IsMenu(first));
    EXPECT_TRUE(win32::testing::menuItems(menu.getHandle()).empty());
}

TEST_F(MenuTest, TrackSendsTheChosenCommandToTheOwnerOrReturnsIt) {
    HWND owner = toolkit::makeHost();
    PopUpMenu menu;
    menu.create();
    menu.addItem("切断", 40001);
    std::vector<MenuItem> shown;
    // Plays the user: it keeps the items that were shown and chooses the command 40001.
    win32::testing::setMenuResponder([&](HWND, const std::vector<MenuItem>& items) {
        shown = items;
        return 40001u;
    });
    EXPECT_NE(menu.trackAtCursor(owner, 0, nullptr), 0);
    EXPECT_EQ(shown.size(), 1u);
    // The chosen command is posted to the owner, not sent, so it is heard only after the queue has
    // been pumped.
    win32::testing::pumpMessages();
    ASSERT_EQ(toolkit::heard().size(), 1u);
    EXPECT_EQ(toolkit::heard()[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(toolkit::heard()[0].wParam), 40001);

    // Emptied so that the check below can only see messages from the second tracking, where
    // TPM_RETURNCMD hands the id to the caller instead of the owner.
    toolkit::heard().clear();
    EXPECT_EQ(menu.track(owner, TPM_RETURNCMD, 10, 10, nullptr), 40001);
    win32::testing::pumpMessages();
    EXPECT_TRUE(toolkit::heard().empty());

    win32::testing::setMenuResponder(nullptr);  // headless: no choice
    EXPECT_EQ(menu.track(owner, TPM_RETURNCMD, 10, 10, nullptr), 0);
}

}  // namespace
