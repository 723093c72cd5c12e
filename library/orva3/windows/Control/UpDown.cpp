/*
 * Wraps a spin control: buddy, range and position are sent as messages, and position changes come
 * back through notifyOther. That method passes UDN_DELTAPOS on to notifyDeltaPos, which a derived
 * class can override. create must precede the setters, whose values are otherwise dropped and not
 * kept for later.
 */
#include "orva3/windows/Control/UpDown.h"

#include <win32/comctl.h>

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "msctls_updown32";
    return name;
}
}  // namespace

UpDown::UpDown() = default;
UpDown::~UpDown() = default;

HWND UpDown::create(HWND parent, int controlId, int x, int y, int width, int height, DWORD style, DWORD base,
                    DWORD extendedStyle) {
    return Control::create(parent, controlId, "", x, y, width, height,
                           styleOr(style, UDS_ALIGNRIGHT) | styleOr(base, WS_CHILD | WS_VISIBLE | WS_BORDER),
                           extendedStyle);
}

HWND UpDown::setBuddy(HWND buddy) {
    if (!window) return nullptr;
    return reinterpret_cast<HWND>(SendMessageA(window, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0));
}

void UpDown::setRange(int minimum, int maximum) {
    if (!window) return;
    // The 32-bit message carries the bounds whole, so 65535 is not cut to a signed 16-bit value.
    SendMessageA(window, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void UpDown::setPosition(int position) {
    if (!window) return;
    SendMessageA(window, UDM_SETPOS32, 0, static_cast<LPARAM>(position));
}

std::string UpDown::getClassName() { return windowClass(); }

int UpDown::notifyOther(NMHDR* header) {
    // Notifications from other controls are left unanswered, as are those that arrive before the
    // window exists.
    if (!header || !window || header->hwndFrom != window) return 0;
    if (header->code == UDN_DELTAPOS) return notifyDeltaPos(header);
    return 0;
}

// For UDN_DELTAPOS, 0 allows the position to change and a nonzero answer prevents it.
int UpDown::notifyDeltaPos(NMHDR*) { return 0; }

}  // namespace orva3::windows
