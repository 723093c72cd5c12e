#pragma once
// Welcome page: names the product about to be installed and centres the
// wizard on the desktop. Offers Next only.
#include "PageCommon.h"

class PageFirst : public PageCommon {
public:
    PageFirst();
    ~PageFirst() override;

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;

private:
    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label description;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
