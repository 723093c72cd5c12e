#pragma once
// The Failure-rules page: the ordered rules the sessions try from the top,
// edited through DialogFailure, deleted after a question, moved up and down,
// and the switch that turns them all on or off. It edits a working copy of
// the running rules; Apply makes the copy's changes (in the order of the
// rows) an edit of the running server (WindowInstallation.h). Rules are
// edited only while the server is stopped and the switch is on.
//
// Like the Users page it is a view of the running rules and switch, which
// others may edit while it is open: their edits show at once, the page's
// own not yet applied kept over them, and a rule both changed is asked
// about at Apply (EditConflict.h), also one another edited while the
// page's rule dialog was open (the dialog remembers the version it opened).
//
// Threads: user-interface thread only; dataFailureList and dataConfig are
// read through their locked operations.
#include "ListViewFailure.h"
#include "RecordPage.h"
#include "RecordWatch.h"
#include "../records/DataFailureList.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class PageFailure : public RecordPage {
public:
    PageFailure();
    ~PageFailure() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    int processNotify(NMHDR* header) override;
    int processInitDialog() override;
    int notifyApply(NMHDR* header) override;
    int notifySetActive(NMHDR* header) override;
    int processTimer(WPARAM timerId, LPARAM callback) override;

    // The running rules and switch taken again (on its timer, and at
    // Apply), the page's own changes kept over them.
    void refresh();
    // The rules of the rows, top to bottom, with the working copy's maxId.
    void storeFailureList(DataFailureList& target);
    // Add, change, delete, up and down together.
    void enableButtons(bool flag);

private:
    void addFailure();
    void changeFailure();
    void deleteFailure();
    void moveFailure(int from, int to);
    void switchFailure();
    int selectedRow();
    // The rows from the working copy, the selection kept by rule.
    void showCopy();
    // What both the page and another changed and still differs: asked
    // about; the other's version taken where the page keeps it.
    void settleConflicts();

    DataFailureList workingCopy;
    // The running rules and switch the copy's changes are counted from.
    DataFailureList base;
    bool baseSwitch = false;
    bool switchConflict = false;
    RecordWatch watch{RecordChanges::Kind::FAILURES, RecordChanges::Kind::SETTINGS};
    orva3::windows::Font pageFont;  // 12 pixels
    orva3::windows::Label caption;
    ListViewFailure failureList;
    orva3::windows::Button addButton;
    orva3::windows::Button changeButton;
    orva3::windows::Button deleteButton;
    orva3::windows::CheckBox enableCheck;
    orva3::windows::Button upButton;
    orva3::windows::Button downButton;
};
