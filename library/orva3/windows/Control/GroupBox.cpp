/*
 * Creates a framed group and answers its erase requests itself, so that no background is filled.
 */
#include "orva3/windows/Control/GroupBox.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "BUTTON";
    return name;
}
}  // namespace

GroupBox::GroupBox() = default;
GroupBox::~GroupBox() = default;

HWND GroupBox::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                      DWORD style, DWORD base, DWORD extendedStyle) {
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, BS_GROUPBOX) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

int GroupBox::processEraseBkgnd(HDC) {
    // Requests a repaint with erasing off, so this call asks for no further erase; the answer 1
    // tells Windows that the background is already dealt with.
    InvalidateRect(window, nullptr, FALSE);
    return 1;
}

std::string GroupBox::getClassName() { return windowClass(); }

}  // namespace orva3::windows
