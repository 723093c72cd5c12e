#pragma once
// Static text ("STATIC"). With SS_NOTIFY a click reaches the parent as a
// command with the label's id.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class Label : public Control {
public:
    Label();
    ~Label() override;
    // style -1: SS_NOTIFY; base -1: WS_CHILD | WS_VISIBLE.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    std::string getClassName() override;
    int notifyCommand(WORD id, WORD code, HWND sender) override;

    virtual int notifyClicked(WORD id, WORD code, HWND sender);
    virtual int notifyDoubleClicked(WORD id, WORD code, HWND sender);
    virtual int notifyEnable(WORD id, WORD code, HWND sender);
    virtual int notifyDisable(WORD id, WORD code, HWND sender);
};

}  // namespace orva3::windows
