/*
 * Overwrites each proposed window position with the stored rectangle, which starts as all zeros
 * and so must be filled before the window is positioned.
 */
#include "orva3/windows/Control/LabelEditBox.h"

namespace orva3::windows {

LabelEditBox::LabelEditBox() : x(0), y(0), width(0), height(0) {}
LabelEditBox::~LabelEditBox() = default;

int LabelEditBox::processWindowPosChanging(WINDOWPOS* position) {
    if (position) {
        position->x = x;
        position->y = y;
        position->cx = width;
        position->cy = height;
    }
    return 0;
}

int LabelEditBox::processDestroy() { return 0; }

}  // namespace orva3::windows
