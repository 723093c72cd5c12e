/*
 * Gives the wizard's pages their common look. A page calls createFrame first and createText
 * afterwards, because createFrame makes the fonts that createText hands to its labels. Painting
 * draws the banner, and the etched line and the title are child controls below it.
 */
#include "PageFrame.h"

#include <win32/gdi.h>

#include "UtilityWizard.h"

namespace {

const std::string FONT_FACE = "ＭＳ ゴシック";
constexpr DWORD STYLE_TEXT = 0x100;  // SS_NOTIFY
constexpr DWORD STYLE_LINE = 0x112;  // SS_NOTIFY | SS_ETCHEDFRAME: two pixels high, a line
constexpr DWORD STYLE_BASE = WS_CHILD | WS_VISIBLE;

}  // namespace

PageFrame::PageFrame() = default;

PageFrame::~PageFrame() = default;

int PageFrame::processPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // Keeps text drawn through this device context from filling its background.
    SetBkMode(dc, TRANSPARENT);
    UtilityWizard::drawBanner(window, dc, 0, 0, 610, 65);
    EndPaint(window, &paint);
    return 1;
}

HBRUSH PageFrame::processCtlColorStatic(HWND, HDC)
{
    // Non-zero: the dialog manager leaves the colours as they are.
    return reinterpret_cast<HBRUSH>(1);
}

void PageFrame::createFrame(int lineId, int titleId, const std::string& title)
{
    // The labels are given these fonts by reference, so the fonts are members that last as long as
    // the page.
    fontTitle.create(18, FONT_FACE, 700, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
    fontText.create(12, FONT_FACE, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
    labelLine.create(window, lineId, "", 0, 80, 630, 2, STYLE_LINE, STYLE_BASE, 0);
    labelTitle.create(window, titleId, title, 5, 90, 280, 25, STYLE_TEXT, STYLE_BASE, 0);
    labelTitle.setFont(fontTitle, false);
}

void PageFrame::createText(orva3::windows::Label& label, int id, const std::string& text, int x, int y, int width,
                           int height)
{
    label.create(window, id, text, x, y, width, height, STYLE_TEXT, STYLE_BASE, 0);
    label.setFont(fontText, false);
}
