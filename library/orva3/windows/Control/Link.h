#pragma once
// A label that looks and acts like a link: blue text, underlined while the
// mouse is over it, a hand cursor, and a click that opens its target with
// the shell (unless openOnClick is off).
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

namespace orva3::windows {

class Link : public Label {
public:
    Link();
    ~Link() override;
    // As Label::create; the window then gets normalFont (no redraw).
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    void setUrl(const std::string& url);
    void setOpenOnClick(bool flag);

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    HBRUSH processCtlColorDialog(HWND control, HDC dc) override;
    int processLButtonDown(WPARAM keys, WORD x, WORD y) override;
    int processMouseMove(WPARAM keys, WORD x, WORD y) override;
    int processSetCursor(HWND window, WORD hitTest, WORD mouseMessage) override;
    int processMouseLeave() override;

protected:
    std::string target;
    bool hover;
    bool openOnClick;
    Font normalFont;
    Font underlinedFont;
};

}  // namespace orva3::windows
