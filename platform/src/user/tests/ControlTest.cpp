// The built-in controls of the window manager: STATIC, BUTTON, EDIT and
// COMBOBOX, their state and the notifications their parent receives.
#include "TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// Drives the built-in controls with messages and checks two things: the state they report back and
// the WM_COMMAND notifications their parent gets. SetUp makes a recording parent and empties the
// log; a test then creates controls under that parent, acts on them through the helpers or
// SendMessageA, and reads the log with codesFrom, which sorts notifications by control id.
// Controls whose notifications are compared within one test therefore need different ids. Some
// tests put their own window procedure in front of the control's to see or stop messages on the
// way.
struct ControlTest : Clean {
    HWND parent = nullptr;
    void SetUp() override {
        Clean::SetUp();
        parent = makeRecorder();
        log().clear();
    }
    // The WM_COMMAND codes the parent got from the control with this id.
    std::vector<WORD> codesFrom(int id) {
        std::vector<WORD> out;
        // The low word of wParam is the control id and the high word the code: EN_CHANGE (0x0300)
        // from id 3 arrives as 0x03000003.
        for (auto& r : log().of(WM_COMMAND))
            if (r.hwnd == parent && LOWORD(r.wParam) == id) out.push_back(HIWORD(r.wParam));
        return out;
    }
};

TEST_F(ControlTest, BmClickReportsBnClickedWithTheIdAndTheButtonWindow) {
    HWND button = makeControl("BUTTON", parent, 1005, BS_PUSHBUTTON, "OK");
    clickButton(button);
    auto commands = log().of(WM_COMMAND);
    // Stops the test here if the count is wrong, since the lines below index the first entry.
    ASSERT_EQ(commands.size(), 1u);
    // BN_CLICKED is 0, so the expected wParam is simply 1005; lParam carries the window that tells
    // this button from others.
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1005, BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlTest, ADisabledButtonIgnoresClicks) {
    // An auto check box would change its mark on a click, so an unchanged mark shows that the
    // click had no effect, beyond the missing notification.
    HWND button = makeControl("BUTTON", parent, 1, BS_AUTOCHECKBOX | WS_DISABLED);
    clickButton(button);
    EXPECT_TRUE(codesFrom(1).empty());
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// Each row lists the state after the first, second and third click, starting from unchecked. The
// three-state box goes 0, 1, 2 and back to 0, while the plain check box stays at 0.
TEST_F(ControlTest, CheckStatesFollowTheButtonKind) {
    struct Case {
        DWORD style;
        std::vector<LRESULT> afterClicks;
    } cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},  // the owner checks it
    };
    int id = 100;
    for (auto& c : cases) {
        // The ids run 101, 102, 103, so codesFrom counts one box at a time though the log is not
        // cleared between rows.
        HWND box = makeControl("BUTTON", parent, ++id, c.style);
        for (LRESULT expected : c.afterClicks) {
            clickButton(box);
            EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), expected) << "style " << c.style;
        }
        // Three clicks give three notifications for each kind, also for the plain check box whose
        // mark does not move.
        EXPECT_EQ(codesFrom(id).size(), 3u);
    }
}

TEST_F(ControlTest, BmSetCheckChangesStateWithoutNotifyingAndOnlyThreeStateBoxesHoldIndeterminate) {
    HWND box = makeControl("BUTTON", parent, 1, BS_AUTOCHECKBOX);
    HWND three = makeControl("BUTTON", parent, 2, BS_3STATE);
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    // Checked before any click: setting the mark by message must stay silent, or a program that
    // fills in its own dialog would be told of its own changes.
    EXPECT_TRUE(log().of(WM_COMMAND).empty());
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    SendMessageA(box, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// Creation order matters here: a group runs from one WS_GROUP mark up to the next, so a and b,
// made before the mark on c, stay apart from c and d.
TEST_F(ControlTest, AutoRadioButtonsFormGroupsBetweenWsGroupMarks) {
    // No WS_GROUP at all: every radio button of the parent is one group.
    HWND a = makeControl("BUTTON", parent, 1, BS_AUTORADIOBUTTON);
    HWND b = makeControl("BUTTON", parent, 2, BS_AUTORADIOBUTTON);
    clickButton(a);
    clickButton(b);
    // The click on b took the mark off a, without any message from the test to a.
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    // A WS_GROUP mark starts a second group that leaves the first alone.
    HWND c = makeControl("BUTTON", parent, 3, BS_AUTORADIOBUTTON | WS_GROUP);
    HWND d = makeControl("BUTTON", parent, 4, BS_AUTORADIOBUTTON);
    clickButton(c);
    // Clicking c clears only its own group, so b keeps its mark; two buttons of the same parent
    // are now checked at once.
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    clickButton(d);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A window procedure is a plain function without captures, so the replaced procedure and the
// counter have to live outside the test.
WNDPROC buttonOriginal = nullptr;
int subclassedDowns = 0;
LRESULT CALLBACK countingButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) ++subclassedDowns;
    // Passing the message on is what lets the button still complete the click and report
    // BN_CLICKED.
    return CallWindowProcA(buttonOriginal, h, m, w, l);
}

TEST_F(ControlTest, ASubclassedButtonSeesTheMousePressOfBmClick) {
    HWND button = makeControl("BUTTON", parent, 7, BS_PUSHBUTTON);
    // No message may reach the button between the exchange and this assignment, since
    // countingButtonProc calls through buttonOriginal.
    buttonOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingButtonProc)));
    // The counter outlives the test, so it is reset in case the test runs more than once in a
    // process.
    subclassedDowns = 0;
    clickButton(button);
    // The click has to pass through the window procedure as a real mouse press, exactly once, or a
    // subclass would miss it.
    EXPECT_EQ(subclassedDowns, 1);
    EXPECT_EQ(codesFrom(7), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlTest, StaticReportsClicksOnlyWithSsNotify) {
    HWND quiet = makeControl("STATIC", parent, 1, 0, "a");
    HWND notify = makeControl("STATIC", parent, 2, SS_NOTIFY, "b");
    // Both controls get the same messages and differ only in SS_NOTIFY, so the style alone
    // explains the different result.
    for (HWND s : {quiet, notify}) {
        SendMessageA(s, WM_LBUTTONDOWN, 0, 0);
        SendMessageA(s, WM_LBUTTONUP, 0, 0);
        SendMessageA(s, WM_LBUTTONDBLCLK, 0, 0);
    }
    EXPECT_TRUE(codesFrom(1).empty());
    // Press and release together give one STN_CLICKED, and the double click adds STN_DBLCLK with
    // no second STN_CLICKED.
    EXPECT_EQ(codesFrom(2), (std::vector<WORD>{STN_CLICKED, STN_DBLCLK}));
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    // STM_SETIMAGE answers the image held before, which is none the first time; STM_GETIMAGE then
    // returns the new one.
    EXPECT_EQ(SendMessageA(notify, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageA(notify, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(ControlTest, TypingIntoAnEditBoxInsertsAtTheSelectionAndReportsEnChange) {
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL);
    typeText(edit, "12.5");
    EXPECT_EQ(windowText(edit), "12.5");
    auto codes = codesFrom(3);
    // One EN_CHANGE per typed character. They are counted because other codes, such as EN_UPDATE,
    // may lie between them.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 4);
    // Positions 2 to 4 cover ".5" of "12.5", so typing "." replaces both characters and leaves
    // "12." with the caret at its end, where the backspace then removes the point.
    SendMessageA(edit, EM_SETSEL, 2, 4);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    // With null pointers the answer still packs the start into the low word and the end into the
    // high word.
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(2, 4));
    typeText(edit, ".");
    EXPECT_EQ(windowText(edit), "12.");
    SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(windowText(edit), "12");
    // From 0 to -1 means the whole text, reported back as 0 to 2 for "12".
    SendMessageA(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 2));
}

TEST_F(ControlTest, BackspaceRemovesAWholeDoubleByteCharacter) {
    HWND edit = makeControl("EDIT", parent, 3, 0);
    typeText(edit, "aあ");
    EXPECT_EQ(windowText(edit), "aあ");
    // One backspace has to take both bytes of the last character; removing a single byte would
    // leave half a character behind.
    SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(windowText(edit), "a");
}

TEST_F(ControlTest, WmSetTextReportsEnChangeForSingleLineBoxesOnly) {
    HWND single = makeControl("EDIT", parent, 1, 0);
    HWND multi = makeControl("EDIT", parent, 2, ES_MULTILINE | ES_WANTRETURN);
    // Drops whatever the two boxes reported while being created, so only the SetWindowTextA calls
    // count.
    log().clear();
    SetWindowTextA(single, "x");
    SetWindowTextA(multi, "y");
    // The order matters too: EN_UPDATE comes before EN_CHANGE.
    EXPECT_EQ(codesFrom(1), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(codesFrom(2).empty());
    // Puts the caret after "y", so the Return key's "\r\n" goes to the end and starts a second,
    // empty line.
    SendMessageA(multi, EM_SETSEL, 1, 1);
    SendMessageA(multi, WM_CHAR, '\r', 0);
    EXPECT_EQ(windowText(multi), "y\r\n");
    EXPECT_EQ(SendMessageA(multi, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(ControlTest, TheTextLimitRefusesTypingWithEnMaxText) {
    HWND edit = makeControl("EDIT", parent, 4, 0);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 3);
    typeText(edit, "abcd");
    // With a limit of 3, "abc" fits and "d" is refused, which gives the single EN_MAXTEXT counted
    // below.
    EXPECT_EQ(windowText(edit), "abc");
    auto codes = codesFrom(4);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // Replacing the whole selection frees all 3 places, and the new text is cut to fit: "wxyz"
    // becomes "wxy" instead of being refused outright.
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("wxyz"));
    EXPECT_EQ(windowText(edit), "wxy");
}

TEST_F(ControlTest, ReadOnlyAndNumberBoxesRefuseWhatTheyDoNotTake) {
    HWND edit = makeControl("EDIT", parent, 5, ES_NUMBER, "");
    typeText(edit, "2a3");
    // The letter is dropped on its own; the digits on either side of it still go in.
    EXPECT_EQ(windowText(edit), "23");
    EXPECT_TRUE(SendMessageA(edit, EM_SETREADONLY, TRUE, 0));
    // The message also sets the style bit, so code that reads the window style sees the box as
    // read-only.
    EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY);
    typeText(edit, "4");
    EXPECT_EQ(windowText(edit), "23");
    HWND password = makeControl("EDIT", parent, 6, ES_PASSWORD);
    typeText(password, "secret");
    EXPECT_EQ(windowText(password), "secret");  // the view masks; the text stays
    EXPECT_EQ(SendMessageA(password, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(ControlTest, EditUndoAndClearWorkOnTheSelection) {
    HWND edit = makeControl("EDIT", parent, 5, 0);
    typeText(edit, "abc");
    SendMessageA(edit, EM_SETSEL, 0, 1);
    SendMessageA(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(windowText(edit), "bc");
    // Undo takes back just the last step: the cleared "a" returns, while the typing before it
    // stays.
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, WM_UNDO, 0, 0);
    EXPECT_EQ(windowText(edit), "abc");
}

TEST_F(ControlTest, ComboBoxKeepsItemsInOrderAndAnswersCbErrOutsideTheList) {
    HWND combo = makeControl("COMBOBOX", parent, 8, CBS_DROPDOWNLIST);
    // CB_ADDSTRING answers the index of the new item. "b" before "a" shows that without CBS_SORT
    // the order of adding is kept.
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(windowText(combo), "a");
    EXPECT_TRUE(codesFrom(8).empty());  // a selection by the program is not reported
    // An index past the end answers CB_ERR and also drops the earlier selection, so the text
    // becomes empty.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(windowText(combo), "");
    char text[8];
    // Answers the length without the terminator, so the buffer needs one byte more than that.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 1);
    EXPECT_STREQ(text, "b");
    // Starting at -1 searches from the first item. "A" finds "a" at index 1, so the whole text
    // must match but its case need not.
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A")), 1);
}

TEST_F(ControlTest, SortedComboBoxInsertsInOrderAndUserSelectionIsReported) {
    HWND combo = makeControl("COMBOBOX", parent, 9, CBS_DROPDOWNLIST | CBS_SORT);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pear"));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Apple"));
    // "Apple" went in ahead of "pear", so "banana" lands between them at index 1 and "pear" moves
    // to 2, the item picked next.
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("banana")), 1);
    selectComboItem(combo, 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(windowText(combo), "pear");
    // A choice made as the user reports both codes, in this order, unlike CB_SETCURSEL, which
    // reports nothing.
    EXPECT_EQ(codesFrom(9), (std::vector<WORD>{CBN_SELENDOK, CBN_SELCHANGE}));
}

}  // namespace

namespace {

TEST_F(ControlTest, PaintingAControlAsksItsParentForColours) {
    ShowWindow(parent, SW_SHOW);
    HWND label = makeControl("STATIC", parent, 1, SS_NOTIFY, "link");
    HWND edit = makeControl("EDIT", parent, 2, 0);
    HWND readOnly = makeControl("EDIT", parent, 3, ES_READONLY);
    HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // Answers the label's request alone: wParam is the device context to set colours on, lParam
    // the control asking, and the result is the brush. For the other controls it returns false,
    // and they keep the system colours.
    log().handler = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
        if (m != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(l) != label) return false;
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, RGB(0, 0, 214));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        r = reinterpret_cast<LRESULT>(hollow);
        return true;
    };
    // Painting happens as the messages are pumped, so the colour requests are in the log only
    // after this call.
    pumpMessages();
    auto look = controlColours(label);
    EXPECT_TRUE(look.painted);
    EXPECT_EQ(look.text, RGB(0, 0, 214));
    EXPECT_EQ(look.background, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(look.brush, hollow);
    EXPECT_EQ(log().of(WM_CTLCOLOREDIT).size(), 1u);
    EXPECT_EQ(log().of(WM_CTLCOLOREDIT)[0].lParam, reinterpret_cast<LPARAM>(edit));
    auto statics = log().of(WM_CTLCOLORSTATIC);
    // A read-only edit box asks with WM_CTLCOLORSTATIC like a label, and only the editable one
    // sends WM_CTLCOLOREDIT. Which of the two comes first is left open below.
    ASSERT_EQ(statics.size(), 2u);  // the label and the read-only box
    EXPECT_TRUE(statics[0].lParam == reinterpret_cast<LPARAM>(readOnly) ||
                statics[1].lParam == reinterpret_cast<LPARAM>(readOnly));
    // Unanswered: the system's own colours.
    EXPECT_EQ(controlColours(edit).background, GetSysColor(COLOR_WINDOW));
}

}  // namespace

namespace {

WNDPROC editOriginal = nullptr;
LRESULT CALLBACK digitsOnly(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Answering non-zero swallows the character; everything else goes on to
    // the edit control's own procedure.
    if (m == WM_CHAR && (w < '0' || w > '9') && w != VK_BACK) return 1;
    return CallWindowProcA(editOriginal, h, m, w, l);
}

TEST_F(ControlTest, ASubclassThatSwallowsWmCharKeepsTheCharacterOutOfTheBox) {
    HWND edit = makeControl("EDIT", parent, 3, ES_AUTOHSCROLL);
    editOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(digitsOnly)));
    typeText(edit, "1a2");
    // The "a" never reaches the edit control's procedure, while the digits and the later backspace
    // do.
    EXPECT_EQ(windowText(edit), "12");
    SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(windowText(edit), "1");
}

TEST_F(ControlTest, TranslateMessagePostsTheCharacterOfAKey) {
    HWND edit = makeControl("EDIT", parent, 3, 0);
    MSG key{edit, WM_KEYDOWN, '7', 0, 0, {}};
    // For a digit the key code equals the character code, so this key yields '7'. The key message
    // itself is not dispatched, so the text can come only from the posted character.
    EXPECT_TRUE(TranslateMessage(&key));
    MSG shift{edit, WM_KEYDOWN, 0x10, 0, 0, {}};
    // Shift has no character of its own, so nothing is posted and the answer is FALSE.
    EXPECT_FALSE(TranslateMessage(&shift));
    // The character was posted, not sent, so the box receives it only once the queue is pumped.
    pumpMessages();
    EXPECT_EQ(windowText(edit), "7");
}

}  // namespace
