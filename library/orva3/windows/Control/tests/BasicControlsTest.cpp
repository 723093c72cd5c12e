// The simple controls: default styles, the numeric box's filters, check
// states, combo items, the up-down control, the link label.
#include <cstring>
#include <win32/handle.h>

#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/CombBox.h"
#include "orva3/windows/Control/CombBoxEx.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/FieldText.h"
#include "orva3/windows/Control/GroupBox.h"
#include "orva3/windows/Control/LabelEditBox.h"
#include "orva3/windows/Control/Link.h"
#include "orva3/windows/Control/Picture.h"
#include "orva3/windows/Control/UpDown.h"
#include "orva3/windows/Image/Image.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using namespace orva3::windows;
using win32::testing::beepCount;

namespace {

DWORD styleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// Replaces the clipboard content with text, terminator included. The block must be movable for the
// clipboard, and it is not freed here because the system owns it once SetClipboardData has
// succeeded.
void putClipboardText(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// The base class is set up first, then the parent window that the controls of a test are created
// in.
struct BasicControls : toolkit::Fixture {
    HWND host = nullptr;
    void SetUp() override {
        Fixture::SetUp();
        host = toolkit::makeHost();
    }
};

// Creates each control without style arguments and compares the complete style word, so an extra
// bit fails just as a lacking one does.
TEST_F(BasicControls, CreateOperationsSubstituteTheirDefaultsForMinusOne) {
    EditBox edit;
    Button button, defaultButton;
    CheckBox check;
    GroupBox group;
    CombBox simple, dropDown, dropDownList;
    UpDown upDown;
    // Declared after the controls, so it is destroyed before them; the other tests keep the same
    // order.
    toolkit::Closer closer;
    const DWORD visibleChild = WS_CHILD | WS_VISIBLE;
    // The initializers create the windows while the table is built. The 0x50800000 of the up-down
    // row equals the WS_CHILD | WS_VISIBLE | WS_BORDER that UpDown::create substitutes.
    struct Case {
        HWND window;
        const char* className;
        DWORD style;
    } cases[] = {
        {edit.create(host, 1, "a", 0, 0, 50, 20), "EDIT", ES_AUTOHSCROLL | 0x50810000},
        {button.create(host, 2, "b", 0, 0, 50, 20), "BUTTON", BS_PUSHBUTTON | visibleChild},
        {defaultButton.createDefault(host, 3, "c", 0, 0, 50, 20), "BUTTON", BS_DEFPUSHBUTTON | visibleChild},
        {check.create(host, 4, "d", 0, 0, 50, 20), "BUTTON", BS_AUTOCHECKBOX | visibleChild},
        {group.create(host, 5, "e", 0, 0, 50, 20), "BUTTON", BS_GROUPBOX | visibleChild},
        {simple.createSimple(host, 6, 0, 0, 50, 80), "COMBOBOX", 0x41 | visibleChild},
        {dropDown.createDropDown(host, 7, 0, 0, 50, 80), "COMBOBOX", CBS_DROPDOWN | visibleChild},
        {dropDownList.createDropDownList(host, 8, 0, 0, 50, 80), "COMBOBOX", CBS_DROPDOWNLIST | visibleChild},
        {upDown.create(host, 9, 0, 0, 0, 0), "msctls_updown32", UDS_ALIGNRIGHT | 0x50800000},
    };
    for (const Case& c : cases) {
        // Stops the test at a failed creation, since the class and style of a null window would
        // say nothing.
        ASSERT_NE(c.window, nullptr) << c.className;
        EXPECT_EQ(win32::testing::className(c.window), c.className);
        EXPECT_EQ(styleOf(c.window), c.style) << c.className;
    }
    // Given values are used as they are, joined by OR.
    EditBox password;
    toolkit::Closer closer2;
    // Both style values are given here, so no default may show up in the result.
    HWND p = password.createPassword(host, 10, "", 0, 0, 50, 20, ES_PASSWORD | ES_AUTOHSCROLL, 0x50010000,
                                     WS_EX_CLIENTEDGE);
    EXPECT_EQ(styleOf(p), static_cast<DWORD>(ES_PASSWORD | ES_AUTOHSCROLL | 0x50010000));
}

TEST_F(BasicControls, EditBoxNumbersAndSelectionAndNotifications) {
    // Records the codes that reach its two handlers; the comma expression stores the code and then
    // answers 1, which shows that notifyCommand passes a handler's answer back.
    struct Edit : EditBox {
        std::vector<int> codes;
        int notifyChange(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
        int notifyLostFocus(WORD, WORD code, HWND) override { return codes.push_back(code), 1; }
    } edit;
    toolkit::Closer closer;
    edit.create(host, 1, "", 0, 0, 80, 20);
    edit.setNumber(-5);
    EXPECT_EQ(edit.getText(), "-5");
    edit.setText(" 42 ");
    EXPECT_EQ(edit.getNumber(), 42);
    // Text that is not a number as a whole gives 0, not the leading 4, whereas the blanks around
    // 42 were accepted.
    edit.setText("4x");
    EXPECT_EQ(edit.getNumber(), 0);
    edit.setText("abcdef");
    // Selects "cde": the start counts from 0 and the end is the position after the last selected
    // character.
    SendMessageA(edit.getHwnd(), EM_SETSEL, 2, 5);
    EXPECT_EQ(edit.getSelectionStart(), 2);
    EXPECT_EQ(edit.getSelectionEnd(), 5);
    EXPECT_EQ(edit.notifyCommand(1, EN_CHANGE, edit.getHwnd()), 1);
    EXPECT_EQ(edit.notifyCommand(1, EN_KILLFOCUS, edit.getHwnd()), 1);
    // No handler is overridden for this code, so the answer is 0 and nothing is recorded.
    EXPECT_EQ(edit.notifyCommand(1, EN_MAXTEXT, edit.getHwnd()), 0);
    EXPECT_EQ(edit.codes, (std::vector<int>{EN_CHANGE, EN_KILLFOCUS}));
}

// One typed character into a numeric box holding text with a selection.
struct Typing {
    int mode;
    const char* text;
    int selStart;
    int selEnd;
    // Editing keys are given by their control code, such as 8 for backspace.
    char typed;
    // True means no beep and, except for backspace and select-all, a changed text.
    bool accepted;
};

TEST_F(BasicControls, NumericBoxFiltersTypedCharacters) {
    const Typing cases[] = {
        {0, "12.5", 4, 4, '.', false},   // a second point
        {0, "12.5", 2, 4, '.', true},    // the point and the digit after it selected
        {0, "12", 2, 2, '-', false},     // minus away from the start
        {0, "12", 0, 0, '-', true},      // minus at the start
        {0, "-3", 0, 2, '-', true},      // the whole text with its minus selected
        {0, "-3", 0, 0, '-', false},     // a second minus
        {0, "1", 1, 1, 'a', false},
        {0, "1", 1, 1, '7', true},
        {0, "1", 1, 1, 8, true},         // backspace
        {1, "123", 3, 3, 1, true},       // Ctrl+A selects, as in any text box
        {1, "123", 0, 3, 24, true},      // Ctrl+X cuts
        {1, "1", 1, 1, '.', false},      // integer mode has no point
        {1, "1", 1, 1, '2', true},
        {1, "12", 0, 0, '-', true},
    };
    for (const Typing& c : cases) {
        // A new box and host for each case, so neither text nor key state carries over from the
        // one before.
        EditBoxNumber box;
        toolkit::Closer closer;
        host = toolkit::makeHost();
        box.create(host, 1, 0, 0, 0, 80, 20);
        box.mode = c.mode;
        box.setText(c.text);
        // Must follow setText, because replacing the text would discard a selection made earlier.
        SendMessageA(box.getHwnd(), EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
        const unsigned beeps = beepCount();
        // Read just before typing, so that only the effect of the typed character is compared.
        const std::string before = box.getText();
        // A key down has to accompany the character here, as the box swallows a bare WM_CHAR.
        win32::testing::typeText(box.getHwnd(), std::string(1, c.typed));
        const bool changed = box.getText() != before;
        // The beep is the sign of refusal: an unchanged count must coincide with an accepted
        // character.
        EXPECT_EQ(beepCount() == beeps, c.accepted) << c.text << " + " << c.typed;
        // Select-all alters only the selection, so its accepted case leaves the text as it was;
        // backspace is likewise judged by the beep alone. Cutting the selected "123" does change
        // the text and stays in the comparison.
        if (c.typed != 8 && c.typed != 1) {
            EXPECT_EQ(changed, c.accepted) << c.text << " + " << c.typed;
        }
    }
}

TEST_F(BasicControls, NumericBoxSwallowsACharacterWithoutAKeyDownSilently) {
    EditBoxNumber box;
    toolkit::Closer closer;
    box.create(host, 1, 15, 0, 0, 80, 20);
    EXPECT_EQ(box.getText(), "15");
    const unsigned beeps = beepCount();
    // The answer 1 shows that the box swallowed the character; the unchanged beep count below
    // tells this case from a refused one.
    EXPECT_EQ(SendMessageA(box.getHwnd(), WM_CHAR, '7', 0), 1);
    EXPECT_EQ(box.getText(), "15");
    EXPECT_EQ(beepCount(), beeps);
    EXPECT_FALSE(box.keyDown);
    // The flag follows the key messages alone: no character is sent between them.
    SendMessageA(box.getHwnd(), WM_KEYDOWN, '7', 0);
    EXPECT_TRUE(box.keyDown);
    SendMessageA(box.getHwnd(), WM_KEYUP, '7', 0);
    EXPECT_FALSE(box.keyDown);
}

TEST_F(BasicControls, NumericBoxLetsAPasteThroughOnlyWhenTheResultIsANumber) {
    EditBoxNumber box;
    toolkit::Closer closer;
    box.create(host, 1, 0, 0, 0, 80, 20);
    // Empties the box, which create filled with the number 0, so that the pasted text alone forms
    // the result.
    box.setText("");
    putClipboardText("5a");
    unsigned beeps = beepCount();
    SendMessageA(box.getHwnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(box.getText(), "");
    // Exactly one beep for the refused paste.
    EXPECT_EQ(beepCount(), beeps + 1);

    // A leading plus passes the paste test though typing never lets it in.
    putClipboardText("+5");
    beeps = beepCount();
    SendMessageA(box.getHwnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(box.getText(), "+5");
    EXPECT_EQ(beepCount(), beeps);

    // Into the selection: "+5" with "5" selected and "1.5" pasted.
    SendMessageA(box.getHwnd(), EM_SETSEL, 1, 2);
    putClipboardText("1.5");
    SendMessageA(box.getHwnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(box.getText(), "+1.5");
    // The mode is read at paste time, so changing it on an existing box takes effect with the next
    // paste.
    box.mode = 1;
    SendMessageA(box.getHwnd(), EM_SETSEL, 4, 4);
    // Pasted at the end this would give "+1.50", which only the decimal mode accepts.
    putClipboardText("0");
    SendMessageA(box.getHwnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(box.getText(), "+1.5");  // not an integer
}

TEST_F(BasicControls, GetCheckAnswersOneZeroOrMinusOneForIndeterminate) {
    Button box;
    toolkit::Closer closer;
    box.create(host, 1, "三状態", 0, 0, 80, 20, BS_AUTO3STATE);
    EXPECT_EQ(box.getCheck(), 0);
    box.setCheck(1);
    EXPECT_EQ(box.getCheck(), 1);
    // Sent as a message because setCheck is shown here only with 1 and 0; the third state must
    // read back as -1.
    SendMessageA(box.getHwnd(), BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(box.getCheck(), -1);
    box.setCheck(0);
    EXPECT_EQ(box.getCheck(), 0);
    // Setting a state by message, unlike a click, makes the button send its parent no BN_CLICKED.
    EXPECT_TRUE(toolkit::heard().empty());  // setCheck reports no command
}

TEST_F(BasicControls, CombBoxAddsInOrderAndSelects) {
    CombBox combo;
    toolkit::Closer closer;
    combo.createDropDownList(host, 1, 0, 0, 80, 100);
    // CB_ERR is -1, the answer for a list in which nothing is selected.
    EXPECT_EQ(combo.getSelection(), CB_ERR);
    EXPECT_EQ(combo.addItem("USER"), 0);
    EXPECT_EQ(combo.addItem("ＩＰ"), 1);
    combo.setSelection(1);
    EXPECT_EQ(combo.getSelection(), 1);
    // An index past the two items clears the selection instead of keeping item 1.
    combo.setSelection(5);
    EXPECT_EQ(combo.getSelection(), CB_ERR);
}

TEST_F(BasicControls, CombBoxExAddsAtItsOwnCountAndCountsOnlyAcceptedItems) {
    CombBoxEx combo;
    toolkit::Closer closer;
    EXPECT_EQ(combo.addItem("before"), -1);  // no window: nothing counted
    HWND window = combo.createDropDownList(host, 1, 0, 0, 80, 100);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(win32::testing::className(window), "ComboBoxEx32");
    EXPECT_EQ(combo.addItem("a"), 0);
    EXPECT_EQ(combo.addItem("b"), 1);
    EXPECT_EQ(combo.addItem("c"), 2);
    // Refused from now on: the count stays.
    struct Refusing : CombBoxEx {
        // Answers the insert message itself with -1, the control's sign of failure, so that
        // addItem sees a refusal from a window that exists. Other messages get 0.
        int processOtherMessage(UINT message, WPARAM, LPARAM) override {
            return message == CBEM_INSERTITEMA ? -1 : 0;
        }
        // Makes the protected counter readable for the check below.
        int count() const { return itemCount; }
    } refusing;
    toolkit::Closer closer2;
    refusing.createDropDownList(host, 2, 0, 0, 80, 100);
    EXPECT_EQ(refusing.addItem("x"), -1);
    // A count raised before the insert succeeded would read 1 here, and the next item would be
    // inserted at the wrong index.
    EXPECT_EQ(refusing.count(), 0);
}

TEST_F(BasicControls, UpDownSendsNothingWithoutAWindowAndMapsDeltaPos) {
    struct Spin : UpDown {
        int deltas = 0;
        // The running count doubles as the answer, so the first delivery must answer 1.
        int notifyDeltaPos(NMHDR*) override { return ++deltas; }
    } spin;
    toolkit::Closer closer;
    // These three calls come before create on purpose: they must return without a window to send
    // to.
    spin.setRange(0, 100);
    spin.setPosition(5);
    EXPECT_EQ(spin.setBuddy(host), nullptr);
    EditBox buddy;
    toolkit::Closer closer2;
    buddy.create(host, 1, "", 0, 0, 50, 20);
    HWND window = spin.create(host, 2, 0, 0, 0, 0);
    // The control answers with its previous buddy: none the first time, the box itself the second.
    EXPECT_EQ(spin.setBuddy(buddy.getHwnd()), nullptr);
    EXPECT_EQ(spin.setBuddy(buddy.getHwnd()), buddy.getHwnd());
    // The range goes first, because the control limits a position to the range it has.
    spin.setRange(1, 65535);
    spin.setPosition(21);
    EXPECT_EQ(SendMessageA(window, UDM_GETPOS32, 0, 0), 21);
    NMUPDOWN note{};
    // A hand-made notification stands in for a click on the arrows; the sender must be the
    // control's own window to be accepted.
    note.hdr = NMHDR{window, 2, UDN_DELTAPOS};
    EXPECT_EQ(spin.reflectNotify(&note.hdr), 1);
    // The same code from another window is ignored: the answer is 0 and the count below stays at
    // 1.
    note.hdr.hwndFrom = host;
    EXPECT_EQ(spin.reflectNotify(&note.hdr), 0);
    EXPECT_EQ(spin.deltas, 1);
}

TEST_F(BasicControls, LinkUnderlinesWhileHoveredAndClearsHoverOnAClickThatOpensNothing) {
    // Opens the protected hover flag and font handles to the checks without changing any
    // behaviour.
    struct Probe : Link {
        bool hovering() const { return hover; }
        HFONT normal() const { return normalFont.getHandle(); }
        HFONT underlined() const { return underlinedFont.getHandle(); }
    } link;
    toolkit::Closer closer;
    HWND window = link.create(host, 1, "ヘルプ", 0, 0, 80, 16);
    // Right after creation the window already has the plain font, before any paint.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), link.normal());
    LOGFONTA font{};
    // Reads the attributes back from the created font, which shows where the positional arguments
    // in Link's constructor ended up.
    GetObjectA(link.underlined(), sizeof font, &font);
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfHeight, 16);
    EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_STREQ(font.lfFaceName, "ＭＳ ゴシック");

    SendMessageA(window, WM_MOUSEMOVE, 0, 0);
    EXPECT_TRUE(link.hovering());
    // The font is exchanged while painting, so a paint has to be handled before the window's font
    // is compared.
    SendMessageA(window, WM_PAINT, 0, 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), link.underlined());
    // Leaving clears the flag at once, and the font goes back with the paint that follows.
    SendMessageA(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(link.hovering());
    SendMessageA(window, WM_PAINT, 0, 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), link.normal());

    EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0), 1);

    // Must precede the button press below, which would otherwise hand the target to the shell.
    link.setOpenOnClick(false);
    link.setUrl("C:\\nowhere\\help.htm");
    // Sets the hover flag again, since the leave above cleared it and the press could otherwise
    // prove nothing.
    SendMessageA(window, WM_MOUSEMOVE, 0, 0);
    SendMessageA(window, WM_LBUTTONDOWN, 1, 0);
    EXPECT_FALSE(link.hovering());

    HDC dc = GetDC(window);
    // Goes through the reflecting entry point, so the check covers the route to the handler as
    // well as the colours it leaves in the device context.
    EXPECT_EQ(link.reflectCtlColorDialog(window, dc), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 214));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window, dc);
}

TEST_F(BasicControls, GroupBoxNeverErasesItsBackground) {
    GroupBox group;
    toolkit::Closer closer;
    HWND window = group.create(host, 1, "枠", 0, 0, 100, 100);
    HDC dc = GetDC(window);
    // The answer 1 claims the erasing as done, which keeps Windows from filling the area.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    ReleaseDC(window, dc);
}

TEST_F(BasicControls, PictureShowsAnIconImage) {
    Image icon;
    Picture picture;
    toolkit::Closer closer;
    // A stock system icon, loaded without a module handle; as a shared icon it must not be
    // destroyed by its user.
    ASSERT_NE(icon.load(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_SHARED), nullptr);
    HWND window = picture.create(host, 1, icon, 0, 0, 32, 32);
    ASSERT_NE(window, nullptr);
    // SS_ICON was not asked for in the call: Picture::create added it for the image's type.
    EXPECT_EQ(styleOf(window), static_cast<DWORD>(SS_NOTIFY | SS_ICON | WS_CHILD | WS_VISIBLE));
    // Reads the image back from the control, which proves that the handle arrived and not merely
    // the style.
    EXPECT_EQ(reinterpret_cast<HANDLE>(SendMessageA(window, STM_GETIMAGE, IMAGE_ICON, 0)), icon.getHandle());
    EXPECT_EQ(win32::testing::windowText(window), "");
}

TEST_F(BasicControls, LabelEditBoxKeepsItsRectangle) {
    LabelEditBox box;
    toolkit::Closer closer;
    // Filled before create with the same values that create gets, so that the stored rectangle
    // already holds when the window is first placed.
    box.x = 5;
    box.y = 6;
    box.width = 70;
    box.height = 18;
    HWND window = box.create(host, 1, "", 5, 6, 70, 18);
    // Asks for a different position and size; all four values have to be turned back.
    MoveWindow(window, 40, 40, 10, 10, TRUE);
    RECT r{};
    GetWindowRect(window, &r);
    // GetWindowRect answers in screen coordinates, while x and y count from the host's client
    // area, so the client origin is subtracted below.
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    EXPECT_EQ(r.left - origin.x, 5);
    EXPECT_EQ(r.top - origin.y, 6);
    EXPECT_EQ(r.right - r.left, 70);
    EXPECT_EQ(r.bottom - r.top, 18);
}

}  // namespace

namespace {

// A field with a button of its own: Enter in it is that button's press
// (the dialog's default is not asked), and types nothing; without one,
// Enter stays the dialog's.
TEST_F(BasicControls, EditBoxWithAnEnterButtonPressesItOnEnter) {
    EditBox address;
    Button ban;
    toolkit::Closer closer;
    address.create(host, 1, "192.0.2.7", 0, 0, 120, 20);
    ban.create(host, 2, "遮断", 130, 0, 60, 24);
    // WM_GETDLGCODE carries the key message in question as its lParam, as a dialog does when it
    // asks a control whether it wants the key.
    const MSG enter{address.getHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(SendMessageA(address.getHwnd(), WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
                 DLGC_WANTMESSAGE);
    // From here on the box claims Enter for itself by adding DLGC_WANTMESSAGE to its answer.
    address.setEnterButton(ban.getHwnd());
    const LRESULT code = SendMessageA(address.getHwnd(), WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter));
    EXPECT_TRUE(code & DLGC_WANTMESSAGE);
    EXPECT_TRUE(code & DLGC_HASSETSEL) << "the box's own answer stays";
    // Tab must not be claimed, or the keyboard could no longer leave the box.
    const MSG tab{address.getHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(SendMessageA(address.getHwnd(), WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) &
                 DLGC_WANTMESSAGE);
    // Drops what the parent heard during creation, so that only the key messages count.
    toolkit::heard().clear();
    SendMessageA(address.getHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    // The character that follows a real Enter key; it must neither reach the text nor press the
    // button again.
    SendMessageA(address.getHwnd(), WM_CHAR, '\r', 0);
    std::vector<WPARAM> clicks;
    for (const auto& heard : toolkit::heard())
        if (heard.message == WM_COMMAND && HIWORD(heard.wParam) == BN_CLICKED) clicks.push_back(LOWORD(heard.wParam));
    // One click with the button's id 2: a second press or one from another control would make the
    // lists differ.
    EXPECT_EQ(clicks, (std::vector<WPARAM>{2}));
    EXPECT_EQ(address.getText(), "192.0.2.7");
    // A button that is locked is not pressed.
    ban.enable(false);
    // Without this the click recorded above would still be found below.
    toolkit::heard().clear();
    SendMessageA(address.getHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    for (const auto& heard : toolkit::heard()) EXPECT_NE(heard.wParam, MAKEWPARAM(2, BN_CLICKED));
}

// A field's text from wherever it came: a control character is found, a
// box of lines may hold CR LF, and the refusal names the field by its
// caption.
TEST_F(BasicControls, FieldTextFindsControlCharactersAndNamesTheField) {
    // The literals with DEL are split because a hex escape takes in all hex digits that follow,
    // and the b of "bob" is one.
    const struct {
        const char* text;
        bool lines;
        bool holds;
    } cases[] = {
        {"bob", false, false},        {"\x7F" "bob", false, true}, {"a\tb", false, true},
        {"一覧\r\n削除", true, false}, {"一覧\r\n削除", false, true}, {"lone\nLF", true, true},
        {"表示", false, false},        {"", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldText::holdsControl(c.text, c.lines), c.holds) << c.text;
    Label caption;
    EditBox name;
    EditBox remark;
    toolkit::Closer closer;
    // Created directly before the name box, which makes it the sibling that controlRefusal looks
    // at; its mnemonic and full-width colon must both be gone from the name.
    caption.create(host, 1, "ユーザ名(&U)：", 0, 0, 80, 20);
    name.create(host, 2, "\x7F" "bob", 90, 0, 80, 20);
    remark.create(host, 3, "fine", 90, 30, 80, 20);
    // The box without a control character comes first in the list, so the search has to pass it
    // by.
    EXPECT_EQ(FieldText::firstWithControl({remark.getHwnd(), name.getHwnd()}), name.getHwnd());
    // A null field counts as holding none, so it is skipped like a field in order.
    EXPECT_EQ(FieldText::firstWithControl({remark.getHwnd(), nullptr}), nullptr);
    EXPECT_EQ(FieldText::controlRefusal(name.getHwnd()), "「ユーザ名」に制御文字 (タブ、DEL など) は使えません。");
    // The sibling before this box is another edit box and no static text, so the general name is
    // used.
    EXPECT_EQ(FieldText::controlRefusal(remark.getHwnd()), "「入力欄」に制御文字 (タブ、DEL など) は使えません。");
}

}  // namespace
