#pragma once
// What every page of the removal wizard shares: the banner across the top,
// an etched line under it, the page title, the two fonts, and static
// controls drawn on the page's own background.
#include <string>

#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"

class PageFrame : public orva3::windows::PropertyPage {
public:
    PageFrame();
    ~PageFrame() override;

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;

protected:
    // Makes the two fonts (again), the line and the title.
    void createFrame(int lineId, int titleId, const std::string& title);
    // A text label in fontText, at pixel positions of the page.
    void createText(orva3::windows::Label& label, int id, const std::string& text, int x, int y, int width,
                    int height);

    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
    orva3::windows::Label labelLine;
    orva3::windows::Label labelTitle;
};
