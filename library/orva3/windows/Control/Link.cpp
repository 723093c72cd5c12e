/*
 * Switches a label between a plain and an underlined font through one hover flag. Mouse moves set
 * the flag, leaving or pressing the button clears it, and the next paint selects the matching
 * font. The two colour handlers differ only in the background colour they set. A press hands the
 * target to the shell while openOnClick is on, so setUrl has to come before it.
 */
#include "orva3/windows/Control/Link.h"

#include <win32/shell.h>

#include "orva3/windows/Image/Image.h"

namespace orva3::windows {

namespace {
constexpr int linkHeight = 16;
constexpr COLORREF linkBlue = RGB(0, 0, 214);
}  // namespace

Link::Link() : hover(false), openOnClick(true) {
    normalFont.create(linkHeight, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
    underlinedFont.create(linkHeight, "ＭＳ ゴシック", 0, 0, 1, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
}

Link::~Link() = default;

HWND Link::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                  DWORD style, DWORD base, DWORD extendedStyle) {
    HWND created = Label::create(parent, controlId, text, x, y, width, height, style, base, extendedStyle);
    // The font can only be applied once the window exists, hence after Label::create.
    setFont(normalFont, false);
    return created;
}

void Link::setUrl(const std::string& url) { target = url; }

void Link::setOpenOnClick(bool flag) { openOnClick = flag; }

int Link::processPaint() {
    Font& font = hover ? underlinedFont : normalFont;
    // Sent without a redraw request, since asking for one while painting would lead to another
    // paint.
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font.getHandle()), FALSE);
    return 0;
}

HBRUSH Link::processCtlColorStatic(HWND, HDC dc) {
    SetTextColor(dc, linkBlue);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // The null brush leaves the background unfilled.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

HBRUSH Link::processCtlColorDialog(HWND, HDC dc) {
    SetTextColor(dc, linkBlue);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

int Link::processLButtonDown(WPARAM, WORD, WORD) {
    hover = false;
    if (openOnClick) ShellExecuteA(window, "open", target.c_str(), nullptr, nullptr, SW_SHOW);
    return 0;
}

int Link::processMouseMove(WPARAM, WORD, WORD) {
    // Further moves over the link do nothing, which avoids a repaint for each one.
    if (hover) return 0;
    hover = true;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    // Windows drops a leave request once it has reported the leave, so each new hover asks again.
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    TrackMouseEvent(&track);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    return 0;
}

int Link::processSetCursor(HWND, WORD, WORD) {
    SetCursor(Image::loadCursor(IDC_HAND, 0, 0, LR_DEFAULTSIZE));
    // Answering 1 stops further cursor handling, which would put the class cursor back.
    return 1;
}

int Link::processMouseLeave() {
    hover = false;
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    return 0;
}

}  // namespace orva3::windows
