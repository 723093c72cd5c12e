/*
 * Gives the record pages their common message answers and edit bookkeeping, kept in ownEdit,
 * conflicts and the program-wide isDirty.
 */
#include "RecordPage.h"

#include <algorithm>

#include "../services/ProgramGlobals.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

RecordPage::RecordPage() {}

RecordPage::~RecordPage() {}

HBRUSH RecordPage::processCtlColorStatic(HWND, HDC)
{
    return nullptr;
}

int RecordPage::processClose(HWND)
{
    EndDialog(window, 0);
    return 1;
}

int RecordPage::messageBox(const std::string& text, const std::string& caption, UINT type)
{
    return MessageBoxA(window, text.c_str(), caption.c_str(), type);
}

void RecordPage::markChanged()
{
    setChanged();
    isDirty = 1;
}

void RecordPage::edited()
{
    // markChanged alone leaves ownEdit as it was; only this path sets it.
    ownEdit = true;
    markChanged();
}

void RecordPage::noteConflicts(const std::vector<int>& found)
{
    // With conflicts {3} and found {3, 5}, only 5 is added.
    for (int id : found)
        if (std::find(conflicts.begin(), conflicts.end(), id) == conflicts.end()) conflicts.push_back(id);
}

SIZE RecordPage::clientSize()
{
    RECT client{};
    orva3::UtilityWindow::getClientRect(window, &client);
    // A client rectangle starts at (0, 0), so right and bottom are the size.
    return SIZE{client.right, client.bottom};
}

bool RecordPage::isCommandOf(WORD id, HWND control, int buttonId, orva3::windows::Button& button)
{
    // The null test keeps a menu's command, which has no control, from matching a button without a
    // window.
    return id == buttonId || (control != nullptr && control == button.getHwnd());
}
