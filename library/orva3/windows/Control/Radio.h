#pragma once
// Radio button ("BUTTON" with a radio style). Its check state is read and
// set with Button's getCheck and setCheck. Buttons created one after the
// other without WS_GROUP between them form one group: checking one clears
// the others.
#include "orva3/windows/Control/Button.h"

namespace orva3::windows {

class Radio : public Button {
public:
    Radio();
    ~Radio() override;
    // style -1: BS_AUTORADIOBUTTON; base -1: WS_CHILD | WS_VISIBLE |
    // WS_TABSTOP; group true adds WS_GROUP to the style.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height, bool group,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    std::string getClassName() override;
};

}  // namespace orva3::windows
