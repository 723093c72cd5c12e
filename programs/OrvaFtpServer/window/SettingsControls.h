#pragma once
// A settings page's controls bound to the rows of its file's table
// (SettingsFile.h): every row with a page control is shown, read back and
// checked here, by its type: a switch as a check box, a choice as radio
// buttons (the row's control and the ones after it, in the order of the
// choices), anything else as an edit box (a number divided by the row's
// page scale, a path as Linux writes it). The page itself makes and places its controls; a new setting
// on it is a row and its control.
//
// Threads: user-interface thread only. The controls are read before the
// record's lock is taken: the lock is never held while a window is asked.
#include <string>

#include <win32/user.h>

#include "../records/SettingsCheck.h"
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

    // Apply: the controls into a copy of the file's global record, checked
    // by the table against the other applied settings; stored into the
    // global record when nothing is refused. The refusal, if any.
    SettingsRefusal apply(HWND page) const;
    // A settings page's Apply (its PSN_APPLY): true when applied; else the
    // page refuses it as RefusedApply.h says, the focus going to the refused
    // row's control (a rule's refusal: the field its text names).
    bool applyPage(orva3::windows::PropertyPage& page, NMHDR* header) const;

private:
    const SettingsFile& file;
};
