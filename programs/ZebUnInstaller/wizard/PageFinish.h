#pragma once
// The completion page: Finish ends the wizard and lets it delete its own
// program file.
#include "PageFrame.h"

class PageFinish : public PageFrame {
public:
    PageFinish();
    ~PageFinish() override;

    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizFinish(NMHDR* header) override;

private:
    orva3::windows::Label labelMessage;
};
