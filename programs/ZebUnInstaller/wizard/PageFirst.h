#pragma once
// The welcome page: says what the wizard does and centres the wizard.
#include "PageFrame.h"

class PageFirst : public PageFrame {
public:
    PageFirst();
    ~PageFirst() override;

    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;

private:
    orva3::windows::Label labelMessage;
};
