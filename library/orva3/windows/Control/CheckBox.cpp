/*
 * Creates check boxes from the same system class as push buttons; only the style tells them apart,
 * and the check state is handled by Button.
 */
#include "orva3/windows/Control/CheckBox.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "BUTTON";
    return name;
}
}  // namespace

CheckBox::CheckBox() = default;
CheckBox::~CheckBox() = default;

HWND CheckBox::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                      DWORD style, DWORD base, DWORD extendedStyle) {
    // A given style replaces BS_AUTOCHECKBOX entirely: passing 0 makes a push button.
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, BS_AUTOCHECKBOX) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

std::string CheckBox::getClassName() { return windowClass(); }

}  // namespace orva3::windows
