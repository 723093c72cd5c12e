#pragma once
// The confirmation page: shows the program and data folders that the
// installation record names (in their Linux form) and, when the setup
// wizard registered a service, its unit and the user it made, all of which
// go; on Next, refuses while they are not a removable installation or the
// server program runs, then asks once more, naming them again. Yes hands
// the two folders on to the removal.
//
// The record is the one beside the wizard's own "bin" folder, whatever the
// working directory: the folders it names are checked against the place the
// wizard runs from before anything is deleted. An installation whose
// program folder was moved since (nothing is left where the record says)
// is said to be so, and what is where the wizard runs is removed with the
// data folder the record names; where another installation still stands
// at the record's place, the removal is refused with a box that says so.
// Where the FTP root lies in a folder the removal deletes, the page says
// that the uploads go with it; a data folder that is gone is named.
#include "PageFrame.h"

class PageConfirm : public PageFrame {
public:
    PageConfirm();
    ~PageConfirm() override;

    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizNext(NMHDR* header) override;

private:
    // Shows the message, keeps the wizard on this page.
    int refuse(const std::string& text);

    orva3::windows::Label labelMessage;
    orva3::windows::Label labelProgramDirCaption;
    orva3::windows::Label labelProgramDir;
    orva3::windows::Label labelDataDirCaption;
    orva3::windows::Label labelDataDir;
    orva3::windows::Label labelUnitCaption;
    orva3::windows::Label labelUnit;
    orva3::windows::Label labelUserCaption;
    orva3::windows::Label labelUser;
    orva3::windows::Label labelNote;
    // The program folder to remove (where the wizard runs, for a moved
    // installation), the record's data folder and, for a moved
    // installation, where the record says it was; the record's program
    // folder when another installation stands there.
    std::string programDir;
    std::string dataDir;
    std::string movedFrom;
    std::string otherInstallation;
    // What the question adds to the folders it names: the move, the uploads.
    std::string notes;
};
