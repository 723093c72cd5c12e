// SysTabControl32, as the property sheet uses it: labelled tabs and the
// selected one. A user's choice asks the parent first (TCN_SELCHANGING,
// non-zero refuses) and then reports TCN_SELCHANGE.
#include <win32/comctl.h>

#include "../user/Controls.h"
#include "../user/WindowManager.h"

namespace win32::user {

namespace {
// Holds selection at -1 while there are no tabs and at a valid index into labels otherwise, so
// code that finds a tab selected can index labels with it.
struct TabState : ControlState {
    std::vector<std::string> labels;
    int selection = -1;
};
}  // namespace

LRESULT CALLBACK tabControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<TabState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    // Taken before any case changes the list, so during an insert it is the old size and also the
    // highest index a new tab can take.
    int count = static_cast<int>(s->labels.size());
    switch (message) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMA: {
        auto* item = reinterpret_cast<const TCITEMA*>(lParam);
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!item || at < 0) return -1;
        if (at > count) at = count;
        s->labels.insert(s->labels.begin() + at, ((item->mask & TCIF_TEXT) && item->pszText) ? item->pszText : "");
        // The first tab inserted becomes the selected one. Later inserts at or before the
        // selection push it along, so the same tab stays selected: with selection 1, an insert at
        // 0 makes it 2.
        if (s->selection < 0) s->selection = 0;
        else if (s->selection >= at && count > 0) ++s->selection;
        viewChanged(hwnd);
        return at;
    }
    case TCM_GETITEMA: {
        auto* item = reinterpret_cast<TCITEMA*>(lParam);
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!item || at < 0 || at >= count) return FALSE;
        // A valid index answers TRUE even when no text was asked for or no buffer given; nothing
        // is written then.
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
            copyText(s->labels[static_cast<size_t>(at)], static_cast<WPARAM>(item->cchTextMax),
                     reinterpret_cast<LPARAM>(item->pszText));
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->labels.clear();
        s->selection = -1;
        viewChanged(hwnd);
        return TRUE;
    case TCM_GETCURSEL: return s->selection;
    case TCM_SETCURSEL: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) return -1;
        int old = s->selection;
        // Sets the selection without telling the parent. The notifications come from
        // userSelectTab, so a program setting the tab itself raises none.
        s->selection = at;
        viewChanged(hwnd);
        return old;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void userSelectTab(HWND tab, int index) {
    auto s = state<TabState>(tab);
    // Choosing the tab that is already selected ends here, before the parent hears anything.
    if (!s || index < 0 || index >= static_cast<int>(s->labels.size()) || index == s->selection) return;
    NMHDR hdr{};
    if (notifyParent(tab, &hdr, TCN_SELCHANGING)) return;
    // Sent between the two notifications, so the parent still reads the old selection during
    // TCN_SELCHANGING and the new one during TCN_SELCHANGE.
    SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR after{};
    notifyParent(tab, &after, TCN_SELCHANGE);
}

}  // namespace win32::user
