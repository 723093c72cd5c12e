#pragma once
// The Help page (last tab): the program's icon, name and version, and a
// button that opens the help file (the data folder's "\hlp\ZebMainFrame.htm")
// in the desktop's program for it. A missing file or program shows nothing.
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Picture.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"

class PageHelp : public orva3::windows::PropertyPage {
public:
    PageHelp();
    ~PageHelp() override;

    int processInitDialog() override;
    // The help button opens the help file; every command is answered 1.
    int processCommand(WORD id, WORD code, HWND control) override;
    int processClose(HWND window) override;
    int notifyApply(NMHDR* header) override;
    int notifySetActive(NMHDR* header) override;

private:
    orva3::windows::Font font;  // 12 pixels
    orva3::windows::Picture icon;
    orva3::windows::Label nameCaption;
    orva3::windows::Label name;
    orva3::windows::Label versionCaption;
    orva3::windows::Label version;
    orva3::windows::Button helpButton;
};
