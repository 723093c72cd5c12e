/*
 * Creates edit boxes, converts their content to and from numbers, and can tie the Enter key to a
 * button. That tie spans three messages: the box first claims the key from the dialog, then clicks
 * the button on key down, and finally swallows the character that follows. Change notices come
 * from the owner through reflectCommand and are split here by code into separate overridable
 * methods.
 */
#include "orva3/windows/Control/EditBox.h"

#include "orva3/UtilityNumber.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "EDIT";
    return name;
}
constexpr DWORD defaultBase = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
// The plain number form: digits, "-" before a negative value.
constexpr int plainNumber = 4;
}  // namespace

EditBox::EditBox() = default;
EditBox::~EditBox() = default;

HWND EditBox::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                     DWORD style, DWORD base, DWORD extendedStyle) {
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, ES_AUTOHSCROLL) | styleOr(base, defaultBase), extendedStyle);
}

// The style decides what kind of box it is.
HWND EditBox::createPassword(HWND parent, int controlId, const std::string& text, int x, int y, int width,
                             int height, DWORD style, DWORD base, DWORD extendedStyle) {
    return EditBox::create(parent, controlId, text, x, y, width, height, style, base, extendedStyle);
}

HWND EditBox::createMultiLine(HWND parent, int controlId, const std::string& text, int x, int y, int width,
                              int height, DWORD style, DWORD base, DWORD extendedStyle) {
    return EditBox::create(parent, controlId, text, x, y, width, height, style, base, extendedStyle);
}

// EM_GETSEL packs both ends into one value: a selection from 2 to 5 answers 0x00050002, so the low
// word is 2 and the high word 5. The end is the position after the last selected character.
int EditBox::getSelectionStart() { return LOWORD(SendMessageA(window, EM_GETSEL, 0, 0)); }

int EditBox::getSelectionEnd() { return HIWORD(SendMessageA(window, EM_GETSEL, 0, 0)); }

void EditBox::setNumber(int number) { setText(UtilityNumber::intToString(number, plainNumber)); }

int EditBox::getNumber() { return UtilityNumber::stringToInt(getText()); }

LRESULT EditBox::setReadOnly(bool flag) { return SendMessageA(window, EM_SETREADONLY, flag ? 1 : 0, 0); }

LRESULT EditBox::setSel(int start, int end) {
    // EM_SETSEL itself takes 0 and -1 as "select everything", so -1 is replaced before sending:
    // setSel(3, -1) sends 3 and 3.
    if (end == -1) end = start;
    return SendMessageA(window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

std::string EditBox::getClassName() { return windowClass(); }

void EditBox::setEnterButton(HWND button) { enterButton = button; }

int EditBox::processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_GETDLGCODE || !enterButton) return Control::processOtherMessage(message, wParam, lParam);
    // The edit control's own answer is kept and only extended, so it still claims the arrow keys
    // and characters it needs.
    LRESULT code = defaultProcedure(window, message, wParam, lParam);
    const auto* asked = reinterpret_cast<const MSG*>(lParam);
    // lParam is null when the dialog asks in general, and otherwise points to the key message.
    // Claiming only Enter leaves Tab and Escape to the dialog.
    if (asked && asked->message == WM_KEYDOWN && asked->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return static_cast<int>(code);
}

int EditBox::processKeyDown(WPARAM key, LPARAM keyData) {
    if (!enterButton || key != VK_RETURN) return Control::processKeyDown(key, keyData);
    // A disabled button is not clicked, yet Enter is still used up and does not reach the edit
    // control.
    if (IsWindowEnabled(enterButton)) SendMessageA(enterButton, BM_CLICK, 0, 0);
    return 1;
}

int EditBox::processChar(WPARAM code, LPARAM keyData) {
    // Enter's key down also produces a '\r' character message, at which a single-line edit control
    // would beep.
    if (enterButton && code == '\r') return 1;
    return Control::processChar(code, keyData);
}

int EditBox::notifyCommand(WORD commandId, WORD code, HWND sender) {
    // Only the code matters here, as reflectCommand has already matched the sender. Codes not
    // listed answer 0.
    switch (code) {
    case EN_CHANGE: return notifyChange(commandId, code, sender);
    case EN_UPDATE: return notifyUpdate(commandId, code, sender);
    case EN_HSCROLL: return notifyHScroll(commandId, code, sender);
    case EN_VSCROLL: return notifyVScroll(commandId, code, sender);
    case EN_SETFOCUS: return notifyGotFocus(commandId, code, sender);
    case EN_KILLFOCUS: return notifyLostFocus(commandId, code, sender);
    default: return 0;
    }
}

int EditBox::notifyChange(WORD, WORD, HWND) { return 0; }
int EditBox::notifyUpdate(WORD, WORD, HWND) { return 0; }
int EditBox::notifyHScroll(WORD, WORD, HWND) { return 0; }
int EditBox::notifyVScroll(WORD, WORD, HWND) { return 0; }
int EditBox::notifyGotFocus(WORD, WORD, HWND) { return 0; }
int EditBox::notifyLostFocus(WORD, WORD, HWND) { return 0; }

}  // namespace orva3::windows
