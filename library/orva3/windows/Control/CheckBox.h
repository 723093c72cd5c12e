#pragma once
// Automatic check box.
#include "orva3/windows/Control/Button.h"

namespace orva3::windows {

class CheckBox : public Button {
public:
    CheckBox();
    ~CheckBox() override;
    // style -1: BS_AUTOCHECKBOX; base -1: WS_CHILD | WS_VISIBLE.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    std::string getClassName() override;
};

}  // namespace orva3::windows
