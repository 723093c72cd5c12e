#pragma once
// Group frame. It never erases its background, so it never paints over the
// controls it surrounds.
#include "orva3/windows/Control/Button.h"

namespace orva3::windows {

class GroupBox : public Button {
public:
    GroupBox();
    ~GroupBox() override;
    // style -1: BS_GROUPBOX; base -1: WS_CHILD | WS_VISIBLE.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    int processEraseBkgnd(HDC dc) override;
    std::string getClassName() override;
};

}  // namespace orva3::windows
