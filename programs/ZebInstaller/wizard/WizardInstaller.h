#pragma once
// The setup wizard: six pages shown one after the other in a modal wizard
// sheet. The wizard owns its pages and hands each its template and the
// product texts before they are added.
#include <string>

#include "PageConfirm.h"
#include "PageFinish.h"
#include "PageFirst.h"
#include "PageInstall.h"
#include "PageLicense.h"
#include "PageSetting.h"
#include "orva3/windows/Property/Wizard.h"

class WizardInstaller : public orva3::windows::Wizard {
public:
    WizardInstaller();
    ~WizardInstaller() override;

    // Set before createPages, which copies them into the pages.
    void setProductTitle(std::string title);
    void setProductTitleEnglish(std::string title);
    void setProductShortName(std::string name);
    // Prepares and adds the six pages, once, before show.
    void createPages(HINSTANCE instance);

private:
    PageFirst pageFirst;
    PageLicense pageLicense;
    PageSetting pageSetting;
    PageConfirm pageConfirm;
    PageInstall pageInstall;
    PageFinish pageFinish;
    std::string productTitle;
    std::string productTitleEnglish;
    std::string productShortName;
};
