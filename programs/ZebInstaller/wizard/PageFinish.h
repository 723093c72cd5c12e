#pragma once
// Finish page: says that the installation is complete, or which of its
// steps failed, and offers Finish only.
#include <vector>

#include "PageCommon.h"

class PageFinish : public PageCommon {
public:
    PageFinish();
    ~PageFinish() override;

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizFinish(NMHDR* header) override;

    // The message for the steps that failed (none: the completion text).
    std::string finishMessage(const std::vector<std::string>& failures) const;

private:
    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label message;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
