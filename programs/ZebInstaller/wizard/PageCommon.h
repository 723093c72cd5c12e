#pragma once
// Base of the setup wizard's six pages: the product texts the wizard copies
// into every page, and the look every page shares (banner across the top,
// an etched line at y 80, a bold title and text in "ＭＳ ゴシック").
// It handles no message itself; each page overrides the handlers it needs
// and builds its controls in code at WM_INITDIALOG.
#include <string>

#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"

class PageCommon : public orva3::windows::PropertyPage {
public:
    PageCommon();
    ~PageCommon() override;

    void setProductTitle(std::string title);
    void setProductTitleEnglish(std::string title);
    void setProductShortName(std::string name);

protected:
    // The page's WM_PAINT: the banner stretched to 610 x 65 at the top.
    int paintBanner();
    // The WM_CTLCOLORSTATIC answer of the pages: 1, the device context
    // left as it is.
    static HBRUSH leaveColours();
    // (Re)creates the title font (18, bold) and the text font (12).
    static void createFonts(orva3::windows::Font& title, orva3::windows::Font& text);
    static void createTextFont(orva3::windows::Font& text);
    // The etched line under the banner.
    void createSeparator(orva3::windows::Label& line, int id);
    // A static text with its font (none: the system's).
    void createLabel(orva3::windows::Label& label, int id, const std::string& text, int x, int y, int width,
                     int height, orva3::windows::Font* font);
    // Caption of the wizard's message boxes: the product title and "　－インストーラー－".
    std::string boxCaption() const;

    std::string productTitle;
    std::string productTitleEnglish;
    std::string productShortName;
};
