#pragma once
// The Failure-rules page: the ordered rules the sessions try from the top,
// edited through DialogFailure, deleted after a question, moved up and down,
// and the switch that turns them all on or off. It edits a working copy
// taken when its window is created; Apply writes the rules back in the order
// of the rows. Rules are edited only while the server is stopped and the
// switch is on.
//
// Threads: user-interface thread only; dataFailureList and dataConfig are
// replaced through their locked operations, so a session copies either the
// old rules or the new ones, never half of each.
#include "ListViewFailure.h"
#include "RecordPage.h"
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

    // The working copy, the rows and the switch from the given list and
    // dataConfig.
    void loadFailureList(const DataFailureList& source);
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

    DataFailureList workingCopy;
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
