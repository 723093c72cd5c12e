/*
 * Gives the setup wizard's pages their common look and the product texts they show. A page calls
 * createFonts or createTextFont first, then hands the resulting fonts to createLabel while it
 * builds its controls; the window must exist by then, as it becomes the parent of each label.
 */
#include "PageCommon.h"

#include "UtilityWizard.h"

namespace {
constexpr const char* fontFace = "ＭＳ ゴシック";
constexpr int shiftJisCharset = 128;
constexpr DWORD etchedFrame = 0x12;  // SS_ETCHEDFRAME
}  // namespace

PageCommon::PageCommon() = default;
PageCommon::~PageCommon() = default;

void PageCommon::setProductTitle(std::string title) { productTitle = std::move(title); }
void PageCommon::setProductTitleEnglish(std::string title) { productTitleEnglish = std::move(title); }
void PageCommon::setProductShortName(std::string name) { productShortName = std::move(name); }

// BeginPaint also marks the window as painted; without the BeginPaint and EndPaint pair Windows
// would keep sending WM_PAINT.
int PageCommon::paintBanner() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetBkMode(dc, TRANSPARENT);
    UtilityWizard::drawBanner(window, dc, 0, 0, 610, 65);
    EndPaint(window, &paint);
    return 1;
}

// The 1 is no real brush handle, only a non-zero answer, so it must not be selected or deleted as
// one.
HBRUSH PageCommon::leaveColours() { return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(1)); }

void PageCommon::createFonts(orva3::windows::Font& title, orva3::windows::Font& text) {
    title.create(18, fontFace, FW_BOLD, 0, 0, 0, 0, shiftJisCharset, 0, 0, 0, 0);
    createTextFont(text);
}

void PageCommon::createTextFont(orva3::windows::Font& text) {
    text.create(12, fontFace, 0, 0, 0, 0, 0, shiftJisCharset, 0, 0, 0, 0);
}

// At a height of 2 the etched frame's edges fall together and look like one line.
void PageCommon::createSeparator(orva3::windows::Label& line, int id) {
    line.create(window, id, "", 0, 80, 630, 2, SS_NOTIFY | etchedFrame);
}

void PageCommon::createLabel(orva3::windows::Label& label, int id, const std::string& text, int x, int y, int width,
                             int height, orva3::windows::Font* font) {
    label.create(window, id, text, x, y, width, height, SS_NOTIFY);
    if (font) label.setFont(*font, false);
}

std::string PageCommon::boxCaption() const { return productTitle + "　－インストーラー－"; }
