// Modal property sheets, tabbed and wizard. The sheet is a "#32770" dialog
// holding a tab control (tabbed only), its buttons and one child dialog per
// page, created the first time the page is shown. Pages answer notifications
// through DWLP_MSGRESULT, which the sheet clears before each one.
//
// Page handles belong to the sheet once shown: PropertySheetA destroys every
// handle it was given when it ends, so a second run on the same handles is
// refused (-1) instead of touching freed records.
#include <algorithm>
#include <cstring>
#include <set>
#include <win32/comctl.h>

#include "../user/Controls.h"
#include "../user/WindowManager.h"

// Builds and runs modal property sheets and wizards from dialog templates. PropertySheetA turns
// page handles into a Sheet stored as the control state of the frame window, adds the controls and
// runs a modal loop until endSheet marks the sheet as ended. Meanwhile sheetProc turns button
// commands, tab notifications and PSM_ messages into page changes, apply or cancel, which talk to
// the pages through notifyPage. Page code runs inside those calls and may destroy the sheet, so
// the state is looked up again by window afterwards. A mutex-guarded set records which page
// handles are alive.
struct _PSP {
    PROPSHEETPAGEA record{};
    std::string templateName;
    std::string title;
};

namespace win32::user {

namespace {

// Allocated once and never deleted, so the lock still exists while static objects are being
// destroyed at exit.
std::mutex& pagesMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Hold pagesMutex for as long as the returned reference is in use; the set has no lock of its own.
std::set<HPROPSHEETPAGE>& livePages() {
    static auto* s = new std::set<HPROPSHEETPAGE>;
    return *s;
}

// Compares the pointer value without following it, so a handle that was already destroyed can be
// asked about.
bool isLivePage(HPROPSHEETPAGE page) {
    std::lock_guard lock(pagesMutex());
    return livePages().count(page) != 0;
}

// Layout in pixels around the pages. The buttons are as the desktop's
// dialogs have them: about 34 pixels high, at the bottom right, the one
// that goes on (OK, Next, Finish) rightmost with Cancel before it.
constexpr int margin = 7;
// Counts twice in the layout: it pushes the page area down and is added to the tab control's
// height, so both follow when it changes.
constexpr int tabHeight = 24;
constexpr int buttonWidth = 85;
constexpr int buttonHeight = 34;
constexpr int buttonGap = 6;
constexpr int sunkenLineId = 0x3026;  // the wizard's line above its buttons

// The sheet's view of one page. A template name or title inside record still points into the
// strings owned by handle, so the handle must outlive the page's window.
struct Page {
    HPROPSHEETPAGE handle = nullptr;
    PROPSHEETPAGEA record{};  // the sheet's copy, handed to WM_INITDIALOG
    std::string title;
    // Zero means that the template has no numeric id; indexOfTemplateId passes over such pages.
    WORD templateId = 0;
    // Null until createPage succeeds. Apply, reset and sibling queries use this to leave out pages
    // that were not shown yet.
    HWND window = nullptr;
};

// Shared between the window and whichever function is working on it: a local shared_ptr keeps the
// object alive even when page code destroys the window during a call.
struct Sheet : ControlState {
    HWND window = nullptr;
    bool wizard = false;
    std::vector<Page> pages;
    // Stays -1 until activate first succeeds. notifyPage answers 0 for that index.
    int active = -1;
    bool ended = false;
    INT_PTR result = 0;
    // Set by a successful apply and not reset, so a later Cancel still reports that something was
    // changed.
    bool applied = false;
    // Windows that reported unsaved changes. Being a set, it counts a page once however often it
    // sends PSM_CHANGED, and one PSM_UNCHANGED takes it out again.
    std::set<HWND> changed;
    DWORD wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    HWND tab = nullptr;
    HWND ok = nullptr;
    HWND cancel = nullptr;
    HWND applyButton = nullptr;
    HWND back = nullptr;
    HWND next = nullptr;
    HWND finish = nullptr;
    RECT pageArea{};
};

// The cast gives null when the state is not a Sheet. Callers treat null as a sheet that has gone
// and stop.
std::shared_ptr<Sheet> sheetOf(HWND hwnd) { return std::dynamic_pointer_cast<Sheet>(controlStateOf(hwnd)); }

// Sends a notification to a page with its result slot cleared first.
LRESULT notifyPage(Sheet& s, int index, UINT code, LPARAM param = 0) {
    // A page that is out of range or has no window answers 0, which callers read as no objection.
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return 0;
    HWND page = s.pages[static_cast<size_t>(index)].window;
    if (!page || !IsWindow(page)) return 0;
    // A page that returns TRUE without setting a result would otherwise repeat its answer to an
    // earlier notification.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.window;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = param;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Does nothing when the page's window still exists and creates it anew if it was destroyed. False
// means no template or no dialog, which activate takes as a reason to try another page. The index
// must be in range; activate checks it first.
bool createPage(Sheet& s, int index) {
    Page& p = s.pages[static_cast<size_t>(index)];
    if (p.window && IsWindow(p.window)) return true;
    DialogTemplateRecord tpl;
    if (!findDialogTemplate(p.record.pszTemplate, tpl)) return false;
    HWND sheet = s.window;
    // The init parameter is the address of an element's record in s.pages. Page code may keep it,
    // so the vector must not be resized once pages are being created.
    HWND page = createDialog(tpl, p.record.hInstance, sheet, p.record.pfnDlgProc,
                             reinterpret_cast<LPARAM>(&p.record), WS_CHILD | DS_CONTROL,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | WS_THICKFRAME);
    // The page list may not change while a page is created, but re-find it.
    auto again = sheetOf(sheet);
    if (!again || !page) return false;
    Page& q = again->pages[static_cast<size_t>(index)];
    q.window = page;
    // Every page covers the whole page area, whatever its own template's size.
    const RECT& area = again->pageArea;
    SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// The first page with the id wins, and -1 means no match. Callers then carry on with the page they
// already had in mind.
int indexOfTemplateId(const Sheet& s, LRESULT id) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].templateId && s.pages[i].templateId == id) return static_cast<int>(i);
    return -1;
}

// Next and Finish occupy the same place, so exactly one of them is shown. With PSWIZB_BACK |
// PSWIZB_DISABLEDFINISH, Back is enabled, Next is hidden, and Finish is visible but grey, because
// only PSWIZB_FINISH enables it.
void updateWizardButtons(Sheet& s) {
    if (!s.wizard) return;
    bool finishShown = (s.wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    EnableWindow(s.back, (s.wizardButtons & PSWIZB_BACK) ? TRUE : FALSE);
    EnableWindow(s.next, (s.wizardButtons & PSWIZB_NEXT) ? TRUE : FALSE);
    ShowWindow(s.next, finishShown ? SW_HIDE : SW_SHOW);
    ShowWindow(s.finish, finishShown ? SW_SHOW : SW_HIDE);
    EnableWindow(s.finish, (s.wizardButtons & PSWIZB_FINISH) ? TRUE : FALSE);
    // Enter presses the button that stands there: 次へ, or 完了 on the last page.
    if (s.window) SendMessageA(s.window, DM_SETDEFID, finishShown ? IDC_PS_FINISH : IDC_PS_NEXT, 0);
}

// Shows page index (creating it on first use). A page answering -1 to
// PSN_SETACTIVE is skipped in the direction of travel; a positive answer is
// the template id of the page to show instead. False when no page took it.
bool activate(HWND sheetWindow, int index, int direction) {
    // Two pages that name each other in PSN_SETACTIVE would send this loop round for ever; the
    // limit ends it with false.
    for (int guard = 0; guard < 1000; ++guard) {
        auto s = sheetOf(sheetWindow);
        if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
        // A page that cannot be created is passed over even when direction is 0, in which case the
        // search goes forwards.
        if (!createPage(*s, index)) {
            index += direction ? direction : 1;
            continue;
        }
        // Creating the page ran its dialog procedure, and so does the notification below; after
        // each the sheet may be gone.
        s = sheetOf(sheetWindow);
        if (!s) return false;
        LRESULT r = notifyPage(*s, index, PSN_SETACTIVE);
        s = sheetOf(sheetWindow);
        if (!s) return false;
        // With direction 0, as for a tab click or PSM_SETCURSEL, a refusal is final and active
        // keeps its old value.
        if (r == -1) {
            if (!direction) return false;
            index += direction;
            continue;
        }
        // The target gets its own PSN_SETACTIVE on the next round and may refuse or redirect in
        // turn. An unknown id, or the page's own, falls through and shows this page.
        if (r > 0) {
            int target = indexOfTemplateId(*s, r);
            if (target >= 0 && target != index) {
                index = target;
                continue;
            }
        }
        int old = s->active;
        s->active = index;
        // Activating the page that is already current must not hide it, hence the test against
        // index.
        if (old >= 0 && old != index && old < static_cast<int>(s->pages.size()) && s->pages[static_cast<size_t>(old)].window)
            ShowWindow(s->pages[static_cast<size_t>(old)].window, SW_HIDE);
        ShowWindow(s->pages[static_cast<size_t>(index)].window, SW_SHOW);
        // Brings the tab into line when the page was reached by a message, a redirect or a skip
        // and not by a click.
        if (s->tab) SendMessageA(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        viewChanged(sheetWindow);
        return true;
    }
    return false;
}

// PSN_KILLACTIVE to the current page; true when it lets go.
bool leaveCurrent(HWND sheetWindow) {
    auto s = sheetOf(sheetWindow);
    // With no sheet or no current page there is nobody to object, so leaving is granted. This is
    // what a sheet without an active page relies on.
    if (!s || s->active < 0) return true;
    return notifyPage(*s, s->active, PSN_KILLACTIVE) == 0;
}

// The current page is asked before the new one, because activate itself sends no PSN_KILLACTIVE.
// Choosing the page that is already current succeeds without any notification.
bool changePage(HWND sheetWindow, int index) {
    auto s = sheetOf(sheetWindow);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    if (index == s->active) return true;
    if (!leaveCurrent(sheetWindow)) return false;
    return activate(sheetWindow, index, 0);
}

// Only records the outcome; the window is destroyed later, by the guard in PropertySheetA. The
// posted WM_NULL gives a waiting message loop something to fetch, so that it can look at ended
// again.
void endSheet(HWND sheetWindow, INT_PTR result) {
    auto s = sheetOf(sheetWindow);
    if (!s) return;
    s->ended = true;
    s->result = result;
    PostMessageA(sheetWindow, WM_NULL, 0, 0);
}

// OK (closing) or Apply: PSN_KILLACTIVE to the current page, then PSN_APPLY
// to every page created so far, in order. A page answering PSNRET_INVALID
// becomes current; PSNRET_INVALID_NOCHANGEPAGE keeps the current one.
bool apply(HWND sheetWindow, bool closing) {
    if (!leaveCurrent(sheetWindow)) return false;
    auto s = sheetOf(sheetWindow);
    if (!s) return false;
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) {
        s = sheetOf(sheetWindow);
        if (!s || i >= static_cast<int>(s->pages.size())) return false;
        // A page that was not created has no controls the user could have edited, so it is left
        // out.
        if (!s->pages[static_cast<size_t>(i)].window) continue;
        LRESULT r = notifyPage(*s, i, PSN_APPLY, closing ? TRUE : FALSE);
        if (r == PSNRET_INVALID) {
            // Pages earlier in the order have already accepted PSN_APPLY by now. applied, changed
            // and the Apply button stay as they were, since those are updated only after the last
            // page agrees.
            activate(sheetWindow, i, 0);
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    s = sheetOf(sheetWindow);
    if (!s) return false;
    s->applied = true;
    s->changed.clear();
    if (s->applyButton) EnableWindow(s->applyButton, FALSE);
    return true;
}

// Cancel: the current page may refuse (PSN_QUERYCANCEL non-zero); then every
// created page hears PSN_RESET (lParam TRUE when the window was closed).
void cancel(HWND sheetWindow, bool closedByWindow) {
    auto s = sheetOf(sheetWindow);
    if (!s) return;
    // This question must come before any PSN_RESET: a refusal leaves every page untouched and the
    // sheet open.
    if (notifyPage(*s, s->active, PSN_QUERYCANCEL)) return;
    for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) {
        s = sheetOf(sheetWindow);
        if (!s || i >= static_cast<int>(s->pages.size())) return;
        if (s->pages[static_cast<size_t>(i)].window) notifyPage(*s, i, PSN_RESET, closedByWindow ? TRUE : FALSE);
    }
    s = sheetOf(sheetWindow);
    // Cancel after a successful Apply ends with 1, because settings were stored; without one it
    // ends with 0.
    if (s) endSheet(sheetWindow, s->applied ? 1 : 0);
}

void wizardMove(HWND sheetWindow, int direction) {
    auto s = sheetOf(sheetWindow);
    if (!s) return;
    // Taken before the page is asked, so that the step is counted from the page where the button
    // was pressed, whatever page code does to active meanwhile.
    int current = s->active;
    if (direction > 0 && !leaveCurrent(sheetWindow)) return;
    s = sheetOf(sheetWindow);
    if (!s) return;
    LRESULT r = notifyPage(*s, current, direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
    s = sheetOf(sheetWindow);
    if (!s || r == -1) return;
    // From page 1, Next with answer 0 leads to page 2. If the answer is the template id of page 4,
    // the target is 4; an id that no page has leaves it at 2. An answer of -1 has already returned
    // above.
    int target = current + direction;
    if (r > 0) {
        int byId = indexOfTemplateId(*s, r);
        if (byId >= 0) target = byId;
    }
    // The direction is passed on so that refusing pages are skipped the same way. Running off
    // either end makes activate return false, and the current page stays visible.
    activate(sheetWindow, target, direction);
}

// Asks only the active page and sends no PSN_APPLY, unlike OK on a tabbed sheet. Any non-zero
// answer keeps the wizard open.
void finish(HWND sheetWindow) {
    auto s = sheetOf(sheetWindow);
    if (!s) return;
    if (notifyPage(*s, s->active, PSN_WIZFINISH)) return;
    endSheet(sheetWindow, 1);
}

// Real clicks and PSM_PRESSBUTTON both come through here, so they behave alike. Buttons that
// belong to the other kind of sheet are ignored, except that OK on a wizard acts as Finish.
void press(HWND sheetWindow, int button) {
    auto s = sheetOf(sheetWindow);
    if (!s) return;
    switch (button) {
    case PSBTN_BACK: if (s->wizard) wizardMove(sheetWindow, -1); break;
    case PSBTN_NEXT: if (s->wizard) wizardMove(sheetWindow, 1); break;
    case PSBTN_FINISH: if (s->wizard) finish(sheetWindow); break;
    case PSBTN_OK:
        if (s->wizard) finish(sheetWindow);
        else if (apply(sheetWindow, true)) endSheet(sheetWindow, 1);
        break;
    case PSBTN_APPLYNOW: if (!s->wizard) apply(sheetWindow, false); break;
    case PSBTN_CANCEL: cancel(sheetWindow, false); break;
    case PSBTN_HELP: notifyPage(*s, s->active, PSN_HELP); break;
    default: break;
    }
}

// A dialog procedure's own return value only says whether the message was handled. The real result
// travels in DWLP_MSGRESULT, and TRUE makes the dialog manager hand it to the sender.
INT_PTR answer(HWND hwnd, LRESULT value) {
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, value);
    return TRUE;
}

// Messages left at FALSE go on to the default dialog handling. The local s keeps the Sheet alive
// through the whole call, even if a handler leads to the window's destruction.
INT_PTR CALLBACK sheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = sheetOf(hwnd);
    if (!s) return FALSE;
    switch (message) {
    case WM_COMMAND: {
        WORD id = LOWORD(wParam);
        HWND from = reinterpret_cast<HWND>(lParam);
        // Buttons are matched by window and not by id, so a page control with the same id is not
        // taken for the sheet's. The test of from itself matters because buttons that this kind of
        // sheet lacks are null and would equal a null sender.
        bool ownButton = from && (from == s->ok || from == s->cancel || from == s->applyButton || from == s->back ||
                                  from == s->next || from == s->finish);
        if (ownButton || (!from && (id == IDOK || id == IDCANCEL))) {
            switch (id) {
            case IDOK: press(hwnd, PSBTN_OK); break;
            case IDCANCEL: press(hwnd, PSBTN_CANCEL); break;
            case IDC_PS_APPLYNOW: press(hwnd, PSBTN_APPLYNOW); break;
            case IDC_PS_BACK: press(hwnd, PSBTN_BACK); break;
            case IDC_PS_NEXT: press(hwnd, PSBTN_NEXT); break;
            case IDC_PS_FINISH: press(hwnd, PSBTN_FINISH); break;
            default: break;
            }
            return answer(hwnd, 0);
        }
        // Commands the sheet does not own belong to the current page.
        if (s->active >= 0 && s->pages[static_cast<size_t>(s->active)].window)
            return answer(hwnd, SendMessageA(s->pages[static_cast<size_t>(s->active)].window, WM_COMMAND, wParam, lParam));
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == s->tab) {
            // The tab control expects TRUE to forbid the change, so the page's consent is inverted
            // here.
            if (hdr->code == TCN_SELCHANGING) return answer(hwnd, leaveCurrent(hwnd) ? FALSE : TRUE);
            if (hdr->code == TCN_SELCHANGE) {
                int wanted = static_cast<int>(SendMessageA(s->tab, TCM_GETCURSEL, 0, 0));
                // The tab has already moved its selection by the time TCN_SELCHANGE arrives. If no
                // page took over, the highlight has to be put back on the page that is still
                // shown.
                if (!activate(hwnd, wanted, 0)) {
                    auto again = sheetOf(hwnd);
                    if (again) SendMessageA(again->tab, TCM_SETCURSEL, static_cast<WPARAM>(again->active), 0);
                }
                return answer(hwnd, 0);
            }
        }
        return FALSE;
    }
    // Answering TRUE matters even when a page refuses: the default handling would turn WM_CLOSE
    // into an IDCANCEL command and ask the pages a second time.
    case WM_CLOSE: cancel(hwnd, true); return answer(hwnd, 0);
    case PSM_SETCURSEL: {
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        // A handle in lParam takes precedence over the index in wParam; the index is used when no
        // page has that handle.
        if (lParam) {
            for (size_t i = 0; i < s->pages.size(); ++i)
                if (s->pages[i].handle == reinterpret_cast<HPROPSHEETPAGE>(lParam)) index = static_cast<int>(i);
        }
        return answer(hwnd, changePage(hwnd, index) ? TRUE : FALSE);
    }
    case PSM_CHANGED:
        s->changed.insert(reinterpret_cast<HWND>(wParam));
        if (s->applyButton) EnableWindow(s->applyButton, TRUE);
        return answer(hwnd, TRUE);
    case PSM_UNCHANGED:
        s->changed.erase(reinterpret_cast<HWND>(wParam));
        // The Apply button turns grey only when the last changed page has withdrawn, not when any
        // one of them has.
        if (s->changed.empty() && s->applyButton) EnableWindow(s->applyButton, FALSE);
        return answer(hwnd, TRUE);
    case PSM_APPLY: return answer(hwnd, apply(hwnd, false) ? TRUE : FALSE);
    case PSM_SETWIZBUTTONS:
        // Replaces the whole mask, so a flag missing from lParam is switched off: sending only
        // PSWIZB_NEXT greys Back.
        s->wizardButtons = static_cast<DWORD>(lParam);
        updateWizardButtons(*s);
        return answer(hwnd, 0);
    case PSM_PRESSBUTTON: press(hwnd, static_cast<int>(wParam)); return answer(hwnd, 0);
    case PSM_GETCURRENTPAGEHWND:
        return answer(hwnd, s->active >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->active)].window) : 0);
    case PSM_GETTABCONTROL: return answer(hwnd, reinterpret_cast<LRESULT>(s->tab));
    case PSM_ISDIALOGMESSAGE: return answer(hwnd, IsDialogMessageA(hwnd, reinterpret_cast<LPMSG>(lParam)));
    case PSM_SETTITLEA: {
        const char* title = reinterpret_cast<const char*>(lParam);
        // A title given as a resource id is not a string pointer and must not be read as one; it
        // yields an empty caption.
        std::string caption = (title && !IS_INTRESOURCE(title)) ? title : "";
        if (wParam & PSH_PROPTITLE) caption += "のプロパティ";
        SetWindowTextA(hwnd, caption.c_str());
        return answer(hwnd, 0);
    }
    case PSM_SETFINISHTEXTA:
        if (s->finish) {
            SetWindowTextA(s->finish, reinterpret_cast<const char*>(lParam));
            // Keeps the Back flag and drops the rest: PSWIZB_BACK | PSWIZB_NEXT becomes
            // PSWIZB_BACK | PSWIZB_FINISH, so Finish takes the place of Next.
            s->wizardButtons = PSWIZB_FINISH | (s->wizardButtons & PSWIZB_BACK);
            updateWizardButtons(*s);
        }
        return answer(hwnd, 0);
    case PSM_CANCELTOCLOSE:
        if (s->ok) SetWindowTextA(s->ok, "閉じる");
        if (s->cancel) EnableWindow(s->cancel, FALSE);
        return answer(hwnd, 0);
    // Asks the created pages in order and stops at the first non-zero answer, so later pages do
    // not see the query then.
    case PSM_QUERYSIBLINGS: {
        for (auto& p : s->pages)
            if (p.window) {
                LRESULT r = SendMessageA(p.window, PSM_QUERYSIBLINGS, wParam, lParam);
                if (r) return answer(hwnd, r);
            }
        return answer(hwnd, 0);
    }
    default: return FALSE;
    }
}

HWND makeButton(HWND sheet, const char* text, int id, int x, int y, DWORD extra) {
    return CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, y, buttonWidth, buttonHeight,
                           sheet, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void destroyHandles(const std::vector<HPROPSHEETPAGE>& handles) {
    for (HPROPSHEETPAGE h : handles) DestroyPropertySheetPage(h);
}

// Undoes what PropertySheetA has set up so far, on each way out of it. Fields are filled in as the
// steps succeed, so an early return cleans up just what exists.
struct SheetGuard {
    HWND sheet = nullptr;
    HWND owner = nullptr;
    bool ownerWasEnabled = false;
    std::vector<HPROPSHEETPAGE> handles;
    ~SheetGuard() {
        // Also on an exception from a page: no disabled owner, no orphan window.
        try {
            // The owner is enabled before the sheet is destroyed. While it is still disabled it
            // cannot be activated, and the system would give the focus to some other window.
            if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
            if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
        } catch (...) {
        }
        // Comes after the window's destruction because page dialogs may still use texts owned by
        // the handles while they are being destroyed.
        destroyHandles(handles);
    }
};

}  // namespace

DWORD sheetWizardButtons(HWND sheet) {
    auto s = sheetOf(sheet);
    return s ? s->wizardButtons : 0;
}

// Succeeds only for a wizard page that asked for its own title with PSP_USETITLE; a caption from
// the template does not count. On false, title is left unchanged.
bool wizardPageTitle(HWND sheet, std::string& title) {
    auto s = sheetOf(sheet);
    if (!s || !s->wizard || s->active < 0 || s->active >= static_cast<int>(s->pages.size())) return false;
    const Page& page = s->pages[static_cast<size_t>(s->active)];
    if (!(page.record.dwFlags & PSP_USETITLE) || page.title.empty()) return false;
    title = page.title;
    return true;
}

}  // namespace win32::user

using namespace win32::user;

void InitCommonControls() {}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
    if (!page || !page->pszTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = new _PSP;
    // The caller's record need not outlive this call: keep copies of the texts.
    // dwSize is not trusted for the layout: callers pass the 32-bit sizes
    // (48, 52) of records that are larger here.
    p->record = *page;
    p->record.dwSize = sizeof(PROPSHEETPAGEA);
    // Small values are resource ids and stay in the record as they are; only real strings are
    // copied.
    if (!IS_INTRESOURCE(page->pszTemplate)) {
        p->templateName = page->pszTemplate;
        // The pointer refers to a member of the same heap object, so it stays valid until the page
        // is deleted. Copying a _PSP would leave the copy pointing at the original's string.
        p->record.pszTemplate = p->templateName.c_str();
    }
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle)) {
        p->title = page->pszTitle;
        p->record.pszTitle = p->title.c_str();
    }
    // Registered last, once the record is complete, so a handle found in the set is always fully
    // filled in.
    std::lock_guard lock(pagesMutex());
    livePages().insert(p);
    return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    {
        std::lock_guard lock(pagesMutex());
        // Removal from the set decides who deletes: a second call for the same handle finds
        // nothing and returns FALSE without touching the memory. A handle listed twice in a header
        // is therefore deleted once.
        if (!livePages().erase(page)) return FALSE;
    }
    delete page;
    return TRUE;
}

// Returns -1 when the sheet could not be set up, 1 after OK, Finish or a Cancel that followed
// Apply, and 0 otherwise. It does not return until the sheet has ended.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
    if (!header || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (header->dwFlags & PSH_MODELESS) {
        // Only modal sheets are offered.
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    SheetGuard guard;
    std::vector<HPROPSHEETPAGE> handles;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
        for (UINT i = 0; i < header->nPages; ++i) {
            HPROPSHEETPAGE h = CreatePropertySheetPageA(&header->ppsp[i]);
            if (!h) {
                // The guard does not hold the handles yet, so the pages made so far are released
                // here.
                destroyHandles(handles);
                return -1;
            }
            handles.push_back(h);
        }
    } else {
        if (!header->phpage) return -1;
        for (UINT i = 0; i < header->nPages; ++i) {
            // All handles are checked before the guard takes them over, so when one is refused the
            // caller still owns the whole list.
            if (!isLivePage(header->phpage[i])) {
                SetLastError(ERROR_INVALID_HANDLE);
                return -1;
            }
            handles.push_back(header->phpage[i]);
        }
    }
    // From here on every return, failing or not, destroys the handles.
    guard.handles = handles;

    auto sheet = std::make_shared<Sheet>();
    sheet->wizard = (header->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
    int pageCx = 0, pageCy = 0;
    for (HPROPSHEETPAGE h : handles) {
        Page p;
        p.handle = h;
        p.record = h->record;
        DialogTemplateRecord tpl;
        if (!findDialogTemplate(p.record.pszTemplate, tpl)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return -1;
        }
        p.templateId = tpl.id;
        p.title = (p.record.dwFlags & PSP_USETITLE) && p.record.pszTitle ? p.record.pszTitle : tpl.caption;
        // Dialog units are quarters of the base width and eighths of the base height: with a base
        // width of 8, 200 units are 400 pixels. The largest page in each direction sets the size
        // for all.
        pageCx = std::max(pageCx, tpl.cx * ORVA_DIALOG_BASE_X / 4);
        pageCy = std::max(pageCy, tpl.cy * ORVA_DIALOG_BASE_Y / 8);
        sheet->pages.push_back(p);
    }

    std::string caption;
    if (header->pszCaption && !IS_INTRESOURCE(header->pszCaption)) caption = header->pszCaption;
    if ((header->dwFlags & PSH_PROPTITLE) && !sheet->wizard) caption += "のプロパティ";

    // The pages lie inside the frame with a margin all round (a tabbed
    // sheet's below its tabs); a wizard's are parted from its buttons by an
    // etched line, as in a Win32 wizard.
    int top = sheet->wizard ? margin : margin + tabHeight;
    sheet->pageArea = RECT{margin, top, margin + pageCx, top + pageCy};
    int width = pageCx + 2 * margin;
    // For pages 200 pixels high, a wizard's area ends at 207, the line is at 214, the buttons at
    // 223 and the height is 264. A tabbed sheet's area ends at 231, with buttons at 238 and a
    // height of 279.
    int lineY = sheet->pageArea.bottom + margin;
    int buttonsY = sheet->wizard ? lineY + 2 + margin : sheet->pageArea.bottom + margin;
    int height = buttonsY + buttonHeight + margin;

    DialogTemplateRecord frame;
    // The division rounds down, so one unit is added to keep the frame from being smaller than the
    // pixel layout. With a base of 8, width 314 gives 157 + 1 = 158 units, or 316 pixels.
    frame.cx = static_cast<short>(width * 4 / ORVA_DIALOG_BASE_X + 1);
    frame.cy = static_cast<short>(height * 8 / ORVA_DIALOG_BASE_Y + 1);
    frame.caption = caption;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    frame.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

    HWND owner = header->hwndParent;
    // An owner that no longer exists is treated as none, so nothing is disabled for it later.
    if (owner && !IsWindow(owner)) owner = nullptr;
    HWND hwnd = createDialog(frame, header->hInstance, owner, nullptr, 0, 0, 0);
    if (!hwnd) return -1;
    guard.sheet = hwnd;
    sheet->window = hwnd;
    setControlState(hwnd, sheet);
    // Installed only after the state is attached, because sheetProc ignores every message while
    // sheetOf finds no Sheet.
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&sheetProc));
    if (header->dwFlags & PSH_USEHICON) SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(header->hIcon));

    if (!sheet->wizard) {
        sheet->tab = CreateWindowExA(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, margin, margin, pageCx,
                                     pageCy + tabHeight, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PS_TABCONTROL)),
                                     nullptr, nullptr);
        for (size_t i = 0; i < sheet->pages.size(); ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = sheet->pages[i].title.data();
            SendMessageA(sheet->tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
        }
        // Left to right: (ヘルプ at the left edge) 適用 キャンセル OK, made in
        // that order, which is the order of focus.
        const int okX = width - margin - buttonWidth;
        const int cancelX = okX - buttonWidth - buttonGap;
        const int applyX = cancelX - buttonWidth - buttonGap;
        if (header->dwFlags & PSH_HASHELP) makeButton(hwnd, "ヘルプ", IDHELP, margin, buttonsY, 0);
        // Starts disabled and is enabled by the first PSM_CHANGED. With PSH_NOAPPLYNOW the handle
        // stays null, which is why its users test it.
        if (!(header->dwFlags & PSH_NOAPPLYNOW))
            sheet->applyButton = makeButton(hwnd, "適用(&A)", IDC_PS_APPLYNOW, applyX, buttonsY, WS_DISABLED);
        sheet->cancel = makeButton(hwnd, "キャンセル", IDCANCEL, cancelX, buttonsY, 0);
        sheet->ok = makeButton(hwnd, "OK", IDOK, okX, buttonsY, BS_DEFPUSHBUTTON);
    } else {
        RECT client{};
        GetClientRect(hwnd, &client);
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, lineY, client.right, 2, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(sunkenLineId)), nullptr, nullptr);
        // Left to right: キャンセル, then < 戻る and 次へ > (or 完了) side by side.
        const int nextX = width - margin - buttonWidth;
        const int backX = nextX - buttonWidth - buttonGap;
        // The double gap sets Cancel apart from the pair: for a width of 314, Next is at 222, Back
        // at 131 and Cancel at 34.
        const int cancelX = backX - buttonWidth - 2 * buttonGap;
        sheet->cancel = makeButton(hwnd, "キャンセル", IDCANCEL, cancelX, buttonsY, 0);
        sheet->next = makeButton(hwnd, "次へ(&N) >", IDC_PS_NEXT, nextX, buttonsY, BS_DEFPUSHBUTTON);
        sheet->finish = makeButton(hwnd, "完了", IDC_PS_FINISH, nextX, buttonsY, 0);
        sheet->back = makeButton(hwnd, "< 戻る(&B)", IDC_PS_BACK, backX, buttonsY, 0);
        SendMessageA(hwnd, DM_SETDEFID, IDC_PS_NEXT, 0);
        // Finish was just created visible on the same spot as Next, so this has to run before the
        // sheet is shown.
        updateWizardButtons(*sheet);
    }

    if (owner) {
        guard.owner = owner;
        // Climbs to the outermost ancestor, since disabling only a child control would leave the
        // rest of its window open to input.
        for (HWND p = parentOf(owner); p; p = parentOf(guard.owner)) guard.owner = p;
        // An owner that was already disabled, perhaps by another modal dialog, must stay so when
        // this sheet closes.
        guard.ownerWasEnabled = IsWindowEnabled(guard.owner) != FALSE;
        if (guard.ownerWasEnabled) EnableWindow(guard.owner, FALSE);
    }

    UINT start = (header->dwFlags & PSH_USEPSTARTPAGE) ? 0 : header->nStartPage;
    if (start >= sheet->pages.size()) start = 0;
    // Runs while the controls exist but before any page has been created or notified.
    if (header->dwFlags & PSH_USECALLBACK && header->pfnCallback) header->pfnCallback(hwnd, 1, 0);
    // If every page from the start page to the last refuses, the search begins again at the first
    // page. Starting at page 3 of 5, it tries 3 and 4, then 0 onwards.
    if (!activate(hwnd, static_cast<int>(start), 1)) activate(hwnd, 0, 1);
    ShowWindow(hwnd, SW_SHOW);

    // A missing state also ends the loop, so that destroying the sheet's window from page code
    // does not leave it waiting.
    runModalLoop(hwnd, [hwnd] {
        auto s = sheetOf(hwnd);
        return !s || s->ended;
    });
    auto s = sheetOf(hwnd);
    return s ? s->result : 0;
}
