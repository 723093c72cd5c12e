#pragma once
// Push button ("BUTTON"); base of the check box and the group frame.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class Button : public Control {
public:
    Button();
    ~Button() override;
    // style -1: BS_PUSHBUTTON; base -1: WS_CHILD | WS_VISIBLE.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // style -1: BS_DEFPUSHBUTTON.
    HWND createDefault(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                       DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // 1 checked, 0 clear, -1 indeterminate.
    int getCheck();
    // 1 checks, 0 clears; no command is reported.
    void setCheck(int check);
    std::string getClassName() override;
};

}  // namespace orva3::windows
