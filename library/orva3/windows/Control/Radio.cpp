/*
 * Creates a radio button, optionally as the first of a new group; the grouping itself is left to
 * Windows.
 */
#include "orva3/windows/Control/Radio.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "BUTTON";
    return name;
}
}  // namespace

Radio::Radio() = default;
Radio::~Radio() = default;

HWND Radio::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                   bool group, DWORD style, DWORD base, DWORD extendedStyle) {
    DWORD radioStyle = styleOr(style, BS_AUTORADIOBUTTON);
    // A group runs from a control with this style up to the next sibling that has it, so only the
    // first button should pass true.
    if (group) radioStyle |= WS_GROUP;
    return Control::create(parent, controlId, text, x, y, width, height,
                           radioStyle | styleOr(base, WS_CHILD | WS_VISIBLE | WS_TABSTOP), extendedStyle);
}

std::string Radio::getClassName() { return windowClass(); }

}  // namespace orva3::windows
