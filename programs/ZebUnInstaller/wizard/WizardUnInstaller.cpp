#include "WizardUnInstaller.h"

WizardUnInstaller::WizardUnInstaller(HINSTANCE instance)
{
    pageFirst.setTemplate(instance, "IDD_PAGE_FIRST");
    pageConfirm.setTemplate(instance, "IDD_PAGE_CONFIRM");
    pageUnInstall.setTemplate(instance, "IDD_PAGE_UNINSTALL");
    pageFinish.setTemplate(instance, "IDD_PAGE_FINISH");
    // Without titles of their own the pages show their templates' captions.
    addPage(pageFirst, "", nullptr);
    addPage(pageConfirm, "", nullptr);
    addPage(pageUnInstall, "", nullptr);
    addPage(pageFinish, "", nullptr);
}

WizardUnInstaller::~WizardUnInstaller() = default;
