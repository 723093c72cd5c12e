#pragma once
// Finish page: says that the installation is complete, or that it failed,
// which of its steps failed with the reason (in a box that wraps and
// scrolls) and that what it made was taken back, or exactly what of it the
// take-back could not remove; offers Finish only. An installation nobody can log
// in to yet (no account, no anonymous login) says where accounts are added.
#include <vector>

#include "PageCommon.h"
#include "orva3/windows/Control/EditBox.h"

class PageFinish : public PageCommon {
public:
    PageFinish();
    ~PageFinish() override;

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizFinish(NMHDR* header) override;

    // The message for the steps that failed (none: the completion text) and
    // what the take-back left.
    std::string finishMessage(const std::vector<std::string>& failures, const std::vector<std::string>& left) const;
    // Where to add the first account, for an installation nobody can log in to.
    std::string loginNoteText() const;

private:
    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label message;
    orva3::windows::EditBox failureText;
    orva3::windows::Label loginNote;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
