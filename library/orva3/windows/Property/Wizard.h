#pragma once
// A property sheet shown as a classic wizard (Back, Next, Finish, Cancel;
// one page at a time), first page first. Both wizard programs use it; their
// pages drive its buttons with PropertyPage::setWizardButtons and
// PropertyPage::pressButton.
#include "orva3/windows/Property/Property.h"

namespace orva3::windows {

class Wizard : public Property {
public:
    Wizard();
    ~Wizard() override;

    // Shows the added pages modally and returns when the wizard closes:
    // PropertySheetA's result (-1 when the sheet could not be shown). The
    // header is the tabbed sheet's with PSH_WIZARD added.
    INT_PTR show(HINSTANCE instance, std::string caption, HWND parent, DWORD flags, Image* image);
};

}  // namespace orva3::windows
