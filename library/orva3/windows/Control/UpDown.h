#pragma once
// Up-down (spin) control. It reports clicks to its parent as WM_VSCROLL
// and UDN_DELTAPOS.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class UpDown : public Control {
public:
    UpDown();
    ~UpDown() override;
    // style -1: UDS_ALIGNRIGHT; base -1: WS_CHILD | WS_VISIBLE | WS_BORDER.
    HWND create(HWND parent, int id, int x, int y, int width, int height, DWORD style = DEFAULT_STYLE,
                DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // The previous buddy; null when the control has no window.
    HWND setBuddy(HWND buddy);
    // Both send nothing while the control has no window.
    void setRange(int minimum, int maximum);
    void setPosition(int position);

    std::string getClassName() override;
    int notifyOther(NMHDR* header) override;
    virtual int notifyDeltaPos(NMHDR* header);
};

}  // namespace orva3::windows
