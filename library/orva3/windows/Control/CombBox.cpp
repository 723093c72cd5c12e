/*
 * Creates the three kinds of combo box through Control::create and wraps the messages that add and
 * select items. The boxes start with empty text and no items, so addItem comes after creation.
 */
#include "orva3/windows/Control/CombBox.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "COMBOBOX";
    return name;
}
constexpr DWORD defaultBase = WS_CHILD | WS_VISIBLE;
}  // namespace

CombBox::CombBox() = default;
CombBox::~CombBox() = default;

HWND CombBox::createSimple(HWND parent, int controlId, int x, int y, int width, int height, DWORD style, DWORD base,
                           DWORD extendedStyle) {
    return Control::create(parent, controlId, "", x, y, width, height,
                           styleOr(style, CBS_SIMPLE | CBS_AUTOHSCROLL) | styleOr(base, defaultBase), extendedStyle);
}

HWND CombBox::createDropDown(HWND parent, int controlId, int x, int y, int width, int height, DWORD style,
                             DWORD base, DWORD extendedStyle) {
    return Control::create(parent, controlId, "", x, y, width, height,
                           styleOr(style, CBS_DROPDOWN) | styleOr(base, defaultBase), extendedStyle);
}

HWND CombBox::createDropDownList(HWND parent, int controlId, int x, int y, int width, int height, DWORD style,
                                 DWORD base, DWORD extendedStyle) {
    // The kinds are the values 1, 2 and 3 of one field, not separate flags: CBS_SIMPLE |
    // CBS_DROPDOWN equals CBS_DROPDOWNLIST.
    return Control::create(parent, controlId, "", x, y, width, height,
                           styleOr(style, CBS_DROPDOWNLIST) | styleOr(base, defaultBase), extendedStyle);
}

int CombBox::addItem(const std::string& text) {
    // With CBS_SORT in the style the item lands in sorted position, so the index need not be the
    // last.
    return static_cast<int>(SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CombBox::getSelection() { return static_cast<int>(SendMessageA(window, CB_GETCURSEL, 0, 0)); }

int CombBox::setSelection(int index) {
    // An index of -1 clears the selection, and CB_SETCURSEL then answers CB_ERR although nothing
    // failed.
    return static_cast<int>(SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

std::string CombBox::getClassName() { return windowClass(); }

}  // namespace orva3::windows
