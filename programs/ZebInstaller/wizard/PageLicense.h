#pragma once
// Licence page: the licence agreement in a read-only box and two radio
// buttons; Next is offered only while "私は上記に同意します" is chosen.
// The buttons keep their state when the user goes on and comes back.
#include "PageCommon.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Radio.h"

class PageLicense : public PageCommon {
public:
    PageLicense();
    ~PageLicense() override;

    int processPaint() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;

    // The agreement for the page's product texts: 27 lines joined by CR LF,
    // no line break after the last.
    std::string buildLicenseText() const;

private:
    orva3::windows::Label separator;
    orva3::windows::Label caption;
    orva3::windows::EditBox licenseText;
    orva3::windows::Radio agree;
    orva3::windows::Radio disagree;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
