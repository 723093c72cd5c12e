// Message boxes and popup menus: headless answers and test responders.
#include "TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

using MessageBoxMenu = Clean;

TEST_F(MessageBoxMenu, HeadlessMessageBoxesAnswerTheirDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
        {MB_RETRYCANCEL, IDRETRY},
    };
    // The MB_DEFBUTTON bits pick the button by position: the third of Yes, No, Cancel gives
    // IDCANCEL. Without them the first button answers.
    for (auto& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "本文", "題名", c.type), c.answer) << c.type;
}

TEST_F(MessageBoxMenu, AResponderSeesTheTextsAndChoosesTheAnswer) {
    std::string seenText, seenCaption;
    // The lambda writes to this test's locals, so it must not be called once the body has ended.
    // Clean::TearDown removes it.
    setMessageBoxResponder([&](HWND, const std::string& text, const std::string& caption, UINT type) {
        seenText = text;
        seenCaption = caption;
        // The mask strips the icon and default-button bits, so that the button set can be compared
        // alone.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "削除しますか？", "確認", MB_YESNO), IDNO);
    EXPECT_EQ(seenText, "削除しますか？");
    EXPECT_EQ(seenCaption, "確認");
}

TEST_F(MessageBoxMenu, HeadlessPopupMenusChooseNothing) {
    HWND owner = makeRecorder();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 100, "切断");
    // With TPM_RETURNCMD the result is the chosen id, and 0 means no choice. Without it the result
    // is only success or failure, and a choice would reach the owner as WM_COMMAND, hence the pump
    // and the look at the log.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenuEx(menu, 0, 0, 0, owner, nullptr), 0);
    pumpMessages();
    EXPECT_TRUE(log().of(WM_COMMAND).empty());
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST_F(MessageBoxMenu, AChosenCommandIsReturnedOrPostedToTheOwner) {
    HWND owner = makeRecorder();
    HMENU menu = CreatePopupMenu();
    MENUITEMINFOA item{};
    item.cbSize = 48;
    item.fMask = MIIM_TYPE | MIIM_ID;
    item.fType = MFT_STRING;
    item.dwTypeData = const_cast<char*>("切断");
    item.wID = 100;
    // Position -1, with TRUE for "by position", appends at the end, so the items keep the order of
    // these calls.
    InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &item);
    MENUITEMINFOA separator{};
    separator.fMask = MIIM_TYPE | MIIM_STATE;
    separator.fType = MFT_SEPARATOR;
    separator.fState = MFS_GRAYED;
    InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &separator);
    MENUITEMINFOA noId{};
    // MIIM_ID is left out of the mask, so the item gets id 0. The type stays zero, which is
    // MFT_STRING.
    noId.fMask = MIIM_TYPE;
    noId.dwTypeData = const_cast<char*>("情報");
    InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &noId);
    AppendMenuA(menu, MF_STRING, 101, "全切断");
    auto items = menuItems(menu);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].id, 0u);
    // Picks the last item, id 101. The responder stays installed for all the calls below, so their
    // different results come from the flags and the item's state.
    setMenuResponder([](HWND, const std::vector<MenuItem>& list) { return list.back().id; });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 101);
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 0, 0, owner, nullptr));
    EXPECT_TRUE(log().of(WM_COMMAND).empty());  // posted, not sent
    pumpMessages();
    ASSERT_EQ(log().of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(log().of(WM_COMMAND)[0].wParam), 101);
    // A greyed item cannot be chosen.
    EXPECT_EQ(EnableMenuItem(menu, 101, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    // EnableMenuItem answers the state before the call: enabled the first time, greyed the second,
    // and -1 for an id the menu does not have.
    EXPECT_EQ(EnableMenuItem(menu, 101, MF_BYCOMMAND | MF_GRAYED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 555, MF_BYCOMMAND), -1);
    // The responder still answers 101, but the item is greyed now, so the result is 0 as if
    // nothing had been chosen.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 0);
    DestroyMenu(menu);
}

}  // namespace
