// Control creation and the owner's forwarding of notifications.
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/ListView/ListView.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using namespace orva3::windows;

namespace {

// Records which handler ran and with which header. Notifications answer 5 and commands 6, so a
// test can tell a result passed back from a handler from the 0 that means nothing was handled.
struct Notified : ListView {
    std::vector<std::string> calls;
    NMHDR* lastHeader = nullptr;
    int note(const char* name, NMHDR* header) {
        calls.push_back(name);
        lastHeader = header;
        return 5;
    }
    int notifyClick(NMHDR* h) override { return note("click", h); }
    int notifyDoubleClick(NMHDR* h) override { return note("doubleclick", h); }
    int notifyRightClick(NMHDR* h) override { return note("rightclick", h); }
    int notifyCustomDraw(NMHDR* h) override { return note("customdraw", h); }
    int notifyReturn(NMHDR* h) override { return note("return", h); }
    int notifyChar(NMHDR* h) override { return note("char", h); }
    int notifyColumnClick(NMHDR* h) override { return note("columnclick", h); }
    int notifyCommand(WORD, WORD, HWND) override {
        calls.push_back("command");
        return 6;
    }
};

// The host window is made with the module of toolkit::otherModule(). The create calls below take
// no module, so a control that reports this one got it through its parent.
struct ControlTest : toolkit::Fixture {
    HWND host = nullptr;
    void SetUp() override {
        Fixture::SetUp();
        host = toolkit::makeHost(toolkit::otherModule());
    }
};

TEST_F(ControlTest, CreateUsesTheStyleUnchangedTheParentsModuleAndSubclasses) {
    Button button;
    // Locals are destroyed in reverse order, so the closer goes before the control declared above
    // it. The other tests keep the same order.
    toolkit::Closer closer;
    // The qualified name picks the create of Control, which takes the style and extended style
    // from the caller.
    HWND window = button.Control::create(host, 1001, "押す", 1, 2, 60, 20, 0x50010000, WS_EX_CLIENTEDGE);
    ASSERT_NE(window, nullptr);
    // The cast keeps the low 32 bits, so a sign-extended LONG_PTR still compares equal to the
    // unsigned style.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), 0x50010000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_HINSTANCE), reinterpret_cast<LONG_PTR>(toolkit::otherModule()));
    EXPECT_EQ(GetDlgCtrlID(window), 1001);
    EXPECT_EQ(win32::testing::className(window), "BUTTON");
    EXPECT_EQ(win32::testing::windowText(window), "押す");
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Control::windowProcedure));
    // The stored address must be that of the Control part. It is kept as a bare integer, so
    // reading it back as another type of the hierarchy would skip any pointer adjustment between
    // the two.
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA),
              reinterpret_cast<LONG_PTR>(static_cast<Control*>(&button)));
    // The system's own behaviour stays under the object: a click still
    // reports itself to the parent.
    win32::testing::clickButton(window);
    // Exactly one message may reach the parent, and the size is asserted before the element is
    // read. BN_CLICKED is 0, so the expected wParam is just the id, 1001.
    ASSERT_EQ(toolkit::heard().size(), 1u);
    EXPECT_EQ(toolkit::heard()[0].wParam, MAKEWPARAM(1001, BN_CLICKED));
    EXPECT_EQ(toolkit::heard()[0].lParam, reinterpret_cast<LPARAM>(window));
}

TEST_F(ControlTest, AFailedCreationLeavesNoWindowAndNothingBound) {
    // Overrides only the class name. No such window class is registered, so the system refuses to
    // create the window.
    struct Unknown : Control {
        std::string getClassName() override { return "NoSuchClass"; }
    } control;
    EXPECT_EQ(control.create(host, 1, "", 0, 0, 1, 1, WS_CHILD, 0), nullptr);
    // After the failure the object must look like one that never had a window: a null handle, and
    // an empty text instead of a read from a window that does not exist.
    EXPECT_EQ(control.getHwnd(), nullptr);
    EXPECT_EQ(control.getText(), "");
}

TEST_F(ControlTest, ReflectNotifyMapsTheCodesOfItsOwnWindowOnly) {
    Notified list;
    toolkit::Closer closer;
    HWND window = list.create(host, 7, "", 0, 0, 100, 100, 0x50800009, 0);
    ASSERT_NE(window, nullptr);
    // The code is unsigned, as in NMHDR. The common codes count down from zero, so NM_CLICK, which
    // is -2, is stored as 0xFFFFFFFE.
    struct Case {
        UINT code;
        const char* handler;
    } cases[] = {
        {NM_CLICK, "click"},         {NM_DBLCLK, "doubleclick"}, {NM_RCLICK, "rightclick"},
        {NM_CUSTOMDRAW, "customdraw"}, {NM_RETURN, "return"},    {NM_CHAR, "char"},
        {LVN_COLUMNCLICK, "columnclick"},
    };
    for (const Case& c : cases) {
        // Cleared on each round, so the size of 1 checked below proves that one code reaches one
        // handler and no second one.
        list.calls.clear();
        NMHDR header{window, 7, c.code};
        EXPECT_EQ(list.reflectNotify(&header), 5) << c.handler;
        ASSERT_EQ(list.calls.size(), 1u);
        EXPECT_EQ(list.calls[0], c.handler);
        // The handler must get the caller's own header, not a copy: for codes such as
        // NM_CUSTOMDRAW it is the start of a larger structure, which a handler reaches by casting
        // this pointer.
        EXPECT_EQ(list.lastHeader, &header);
    }
    // From another control: nothing.
    list.calls.clear();
    // NM_CLICK was handled in the loop above, so the sender is what makes the difference here.
    NMHDR other{host, 8, NM_CLICK};
    EXPECT_EQ(list.reflectNotify(&other), 0);
    EXPECT_TRUE(list.calls.empty());
    // An unlisted list-view code ends in notifyOther, which answers 0.
    NMHDR unlisted{window, 7, LVN_ITEMCHANGED};
    EXPECT_EQ(list.reflectNotify(&unlisted), 0);
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(ControlTest, ReflectCommandAndColourRequestsTestTheSender) {
    Notified list;
    toolkit::Closer closer;
    HWND window = list.create(host, 7, "", 0, 0, 100, 100, 0x50800009, 0);
    // Both calls carry the id 7 and differ only in the window, so it is the handle and not the id
    // that decides whether the command is the control's own.
    EXPECT_EQ(list.reflectCommand(7, 0, host), 0);
    EXPECT_EQ(list.reflectCommand(7, 0, window), 6);
    HDC dc = GetDC(window);
    EXPECT_EQ(list.reflectCtlColorStatic(host, dc), nullptr);
    EXPECT_EQ(list.reflectCtlColorDialog(host, dc), nullptr);
    // The answer has two parts: the brush returned and the background colour set in the device
    // context. The brush is a stock object, so nobody has to delete it.
    EXPECT_EQ(list.reflectCtlColorStatic(window, dc), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(list.reflectCtlColorDialog(window, dc), GetStockObject(NULL_BRUSH));
    // The dialog request replaces the colour the static request left in the same context, so each
    // colour is read right after its own call.
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window, dc);
}

TEST_F(ControlTest, LabelMapsStaticCodesFromItsOwnWindow) {
    struct Clicked : Label {
        std::vector<int> codes;
        // push_back returns nothing, so the comma expression records the code first and then
        // yields 1 as the handler's answer.
        int notifyClicked(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
        int notifyDoubleClicked(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
        int notifyEnable(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
        int notifyDisable(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
    } label;
    toolkit::Closer closer;
    HWND window = label.create(host, 9, "ラベル", 0, 0, 80, 16);
    // This create takes no style, so the label supplies its own. SS_NOTIFY has to be in it,
    // because a static control without it sends its parent no click or enable codes.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)),
              static_cast<DWORD>(SS_NOTIFY | WS_CHILD | WS_VISIBLE));
    for (WORD code : {STN_CLICKED, STN_DBLCLK, STN_ENABLE, STN_DISABLE}) EXPECT_EQ(label.reflectCommand(9, code, window), 1);
    // The four codes above are 0 to 3; 7 is none of them and falls through to 0.
    EXPECT_EQ(label.reflectCommand(9, 7, window), 0);
    // notifyCommand is called directly here, past reflectCommand, and still turns down a foreign
    // window. The list compared below shows that neither this call nor the one before reached a
    // handler.
    EXPECT_EQ(label.notifyCommand(9, STN_CLICKED, host), 0);
    EXPECT_EQ(label.codes, (std::vector<int>{STN_CLICKED, STN_DBLCLK, STN_ENABLE, STN_DISABLE}));
}

}  // namespace

namespace {

// Enter on a list's row opens it as a double click does; a key pressed in
// the list reaches notifyListKey with the key.
TEST_F(ControlTest, AListTakesEnterAsADoubleClickAndTellsItsKeys) {
    // notifyReturn is not overridden, so "open" can only be recorded if the base class passes
    // Enter on to notifyDoubleClick.
    struct Rows : ListView {
        std::vector<std::string> calls;
        int notifyDoubleClick(NMHDR*) override { return calls.push_back("open"), 1; }
        int notifyListKey(WORD key) override { return calls.push_back("key " + std::to_string(key)), 1; }
    } rows;
    toolkit::Closer closer;
    rows.create(host, 7, "", 0, 0, 200, 100, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0);
    NMHDR enter{rows.getHwnd(), 7, static_cast<UINT>(NM_RETURN)};
    EXPECT_EQ(rows.reflectNotify(&enter), 1);
    NMLVKEYDOWN key{};
    key.hdr = {rows.getHwnd(), 7, static_cast<UINT>(LVN_KEYDOWN)};
    key.wVKey = VK_DELETE;
    // The header is the first member of NMLVKEYDOWN, so its address is also that of the whole
    // structure and the list can read wVKey from it. VK_DELETE is 0x2E, hence "key 46".
    EXPECT_EQ(rows.reflectNotify(&key.hdr), 1);
    EXPECT_EQ(rows.calls, (std::vector<std::string>{"open", "key 46"}));
}

}  // namespace
