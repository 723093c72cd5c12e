#pragma once
// The removal wizard's sheet with its four pages, in this order.
#include <win32/user.h>

#include "PageConfirm.h"
#include "PageFinish.h"
#include "PageFirst.h"
#include "PageUnInstall.h"
#include "orva3/windows/Property/Wizard.h"

class WizardUnInstaller : public orva3::windows::Wizard {
public:
    explicit WizardUnInstaller(HINSTANCE instance);
    ~WizardUnInstaller() override;

private:
    PageFirst pageFirst;
    PageConfirm pageConfirm;
    PageUnInstall pageUnInstall;
    PageFinish pageFinish;
};
