#pragma once
// A settings page's controls bound to the rows of its file's table
// (SettingsFile.h): every row with a page control is shown, read back and
// checked here, by its type: a switch as a check box, a choice as radio
// buttons (the row's control and the ones after it, in the order of the
// choices), anything else as an edit box (a number divided by the row's
// page scale, a path as Linux writes it). The page itself makes and places
// its controls; a new setting on it is a row and its control.
//
// The controls are a view of the file's running record, which others (the
// admin API, the web console, orva-ftpd-admin) may change while the page is
// open: on the page's timer (RecordWatch.h) a row the page did not change
// shows the other's value at once, and a row both changed is asked about
// at Apply (EditConflict.h). Apply changes only the rows the page changed.
//
// Threads: user-interface thread only. The controls are read before the
// record's lock is taken: the lock is never held while a window is asked.
#include <string>
#include <vector>

#include <win32/user.h>

#include "../records/SettingsCheck.h"
#include "RecordWatch.h"
#include "orva3/windows/Property/PropertyPage.h"

class SettingsControls {
public:
    explicit SettingsControls(const SettingsFile& file);

    // The record's values into the page's bound controls.
    void load(HWND page, const SettingsRecord& record) const;
    // The bound controls' values into the record, unchecked. A box that
    // holds no value of its row's type (an empty or a broken number) is
    // refused with the row's text, and the record keeps what it had.
    SettingsRefusal store(HWND page, SettingsRecord& record) const;
    // Whether a notification comes from a bound control and means an edit:
    // a click of a check box or radio button, EN_UPDATE of a box.
    bool isEdit(HWND page, HWND control, WORD code) const;

    // The running record shown, from its first showing (the page's
    // processInitDialog); the page's timer starts.
    void show(HWND page);
    // The page's timer (its processTimer): true when it is this one's, the
    // records looked at and shown again with updating set meanwhile.
    bool onTimer(HWND page, WPARAM timerId, bool& updating);
    // The running record taken again: the rows the page did not change show
    // it; true when a control changed.
    bool refresh(HWND page);

    // Apply: the rows the page changed into a copy of the file's running
    // record, checked by the table against the other applied settings, and
    // made an edit of the running server (WindowInstallation.h) when
    // nothing is refused. The refusal, if any.
    SettingsRefusal apply(HWND page);
    // A settings page's Apply (its PSN_APPLY): the others' latest values
    // taken and a question where both changed a row; true when applied;
    // else the page refuses it as RefusedApply.h says, the focus going to
    // the refused row's control (a rule's refusal: the field its text names).
    bool applyPage(orva3::windows::PropertyPage& page, NMHDR* header);

private:
    const SettingsFile& file;
    // The running record the page's own changes are counted from.
    SettingsRecord base;
    // Rows both the page and another changed since.
    std::vector<int> conflicts;
    RecordWatch watch{RecordChanges::Kind::SETTINGS};

    // One row's control read: refused when it holds no value of its type.
    SettingsRefusal readRow(HWND page, int row, SettingValue& value) const;
    // The rows whose controls differ from the base.
    std::vector<int> ownChanges(HWND page) const;
    // Every bound control from the record but the skipped rows', which keep
    // what they hold.
    void loadRows(HWND page, const SettingsRecord& record, const std::vector<int>& skipped) const;
    // Asked about, the other's value shown where the page keeps it.
    void settleConflicts(HWND page);
};
