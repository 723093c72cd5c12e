#pragma once
// An edit box that keeps the position and size it was given: any move or
// resize of its window is turned back to them.
#include "orva3/windows/Control/EditBox.h"

namespace orva3::windows {

class LabelEditBox : public EditBox {
public:
    LabelEditBox();
    ~LabelEditBox() override;
    int processWindowPosChanging(WINDOWPOS* position) override;
    int processDestroy() override;

    int x;
    int y;
    int width;
    int height;
};

}  // namespace orva3::windows
