#pragma once
// Confirmation page: shows every install setting (the three folders in
// their Linux form, the port, the anonymous account, the service) and, on Next, makes
// the last checks before anything is copied: the distribution's data folder
// must be there, and an existing program folder, and then an existing data
// folder, is used only after the user agreed to each. The question about an
// existing data folder says that its settings and accounts are kept.
#include "PageCommon.h"

class PageConfirm : public PageCommon {
public:
    PageConfirm();
    ~PageConfirm() override;

    int processPaint() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizNext(NMHDR* header) override;

private:
    // Asks whether to install into an existing folder; false for No.
    bool askToContinue(const std::string& question);

    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label description;
    orva3::windows::Label programCaption, programValue;
    orva3::windows::Label dataCaption, dataValue;
    orva3::windows::Label rootCaption, rootValue;
    orva3::windows::Label portCaption, portValue;
    orva3::windows::Label anonymousCaption, anonymousValue;
    orva3::windows::Label serviceCaption, serviceValue;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
