#pragma once
// What the Users, Sessions and Failure-rules pages share: the dialog's
// colours for their texts, the close message ending the page, and the
// bookkeeping of an edit that their working copy accepted (the page's own,
// and the records another editor changed too: EditConflict.h).
#include <string>
#include <vector>

#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Property/PropertyPage.h"

class RecordPage : public orva3::windows::PropertyPage {
public:
    RecordPage();
    ~RecordPage() override;

    // 0: the texts keep the dialog's colours.
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    // Ends the page's dialog with 0.
    int processClose(HWND window) override;

    // A message box owned by the page; the button pressed.
    int messageBox(const std::string& text, const std::string& caption, UINT type);

protected:
    // PSM_CHANGED (the sheet's Apply button) and isDirty, after an edit.
    void markChanged();
    // An edit of the working copy: the page's own until applied, and
    // markChanged.
    void edited();
    // The ids of records another editor changed as the page did, each
    // remembered once until Apply asks about them.
    void noteConflicts(const std::vector<int>& found);

    bool ownEdit = false;
    std::vector<int> conflicts;
    // The page's client width and height.
    SIZE clientSize();
    // A command is a button's when it carries the button's identifier (a
    // menu item, a double click) or comes from the button's window.
    static bool isCommandOf(WORD id, HWND control, int buttonId, orva3::windows::Button& button);
};
