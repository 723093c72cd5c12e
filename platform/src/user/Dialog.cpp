// Dialogs: the template table, dialog creation, the modal loop and the dialog
// manager's default procedure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <win32/codepage.h>
#include <win32/comctl.h>
#include <win32/gdi.h>

#include "Controls.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// Keeps dialog templates in shared tables, builds dialog windows from them and gives those windows
// their keyboard and default behaviour. Templates have to be registered before a dialog names
// them; creation looks one up, copies it out and passes the copy to createDialog. A modal call
// then pumps messages until EndDialog marks the window as ended, and a guard enables the owner and
// destroys the dialog. While a dialog runs, IsDialogMessageA turns keys into commands and focus
// moves, and DefDlgProcA offers a message to the dialog procedure before its own handling. The
// tables and the per-window dialog fields are used under mutex().
struct TemplateTable {
    std::map<std::string, DialogTemplateRecord> byName;
    std::map<WORD, DialogTemplateRecord> byId;
};

// Built on first use and never deleted, so the tables stay valid even while static objects are
// being destroyed. The reference is unguarded: both callers hold mutex() for as long as they use
// it.
TemplateTable& templates() {
    static auto* t = new TemplateTable;
    return *t;
}

// Applied to names when they are stored and when they are looked up, so "OkDlg" and "okdlg" meet
// at the key "OKDLG". The locale plays no part.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Messages whose dialog-procedure answer is the message's own result.
bool answersDirectly(UINT message) {
    // The colour messages answer with a brush and WM_INITDIALOG with the focus flag, so
    // DefDlgProcA must hand these values back as they are. For other messages a nonzero answer
    // only means "handled", and the result is read from DWLP_MSGRESULT.
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// Looks at direct children only, unlike collectTabStops, which also enters pages. Null when no
// child is a visible, enabled tab stop.
HWND firstTabStop(HWND dialog) {
    for (HWND c : childrenOf(dialog)) {
        DWORD s = styleOf(c);
        if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) return c;
    }
    return nullptr;
}

// Its destructor does the closing work of DialogBoxParamA on the normal return as well as on an
// exception. EndDialog itself destroys nothing.
struct ModalGuard {
    HWND dialog;
    HWND owner;
    // Remembers the state from before the dialog: an owner that was already disabled, say by an
    // outer modal dialog, must stay so when this one closes.
    bool ownerWasEnabled;
    bool done = false;
    ~ModalGuard() {
        // On an exception from a procedure, leave no disabled owner and no
        // orphan dialog behind; a second exception while cleaning up is dropped.
        try {
            // The owner is enabled before the dialog goes away, because a disabled window cannot
            // take the activation back and another window would get it.
            if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
            if (IsWindow(dialog)) DestroyWindow(dialog);
        } catch (...) {
        }
    }
};

}  // namespace

// Copies the record while the lock is held, so the caller can go on using it after a later
// registration replaces the entry. On false, out is left as it was.
bool findDialogTemplate(LPCSTR name, DialogTemplateRecord& out) {
    if (!name) return false;
    std::lock_guard lock(mutex());
    auto& t = templates();
    // An ID travels as a small number in the pointer itself, so this test must come before
    // anything reads name as a string.
    if (IS_INTRESOURCE(name)) {
        auto it = t.byId.find(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
        if (it == t.byId.end()) return false;
        out = it->second;
        return true;
    }
    std::string key = upperAscii(name);
    // "#101" asks for ID 101. When that ID is not registered the whole string is still tried as a
    // name. "#ABC" converts to 0, an ID that registration never stores, and so also ends up as a
    // name.
    if (key.size() > 1 && key[0] == '#') {
        WORD id = static_cast<WORD>(std::atoi(key.c_str() + 1));
        auto it = t.byId.find(id);
        if (it != t.byId.end()) {
            out = it->second;
            return true;
        }
    }
    auto it = t.byName.find(key);
    if (it == t.byName.end()) return false;
    out = it->second;
    return true;
}

// styleSet is applied after styleClear and wins where both hold a bit. Returns null when the
// window cannot be created or is destroyed during WM_INITDIALOG.
HWND createDialog(const DialogTemplateRecord& tpl, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param,
                  DWORD styleSet, DWORD styleClear) {
    DWORD style = (tpl.style & ~styleClear) | styleSet;
    bool visible = (style & WS_VISIBLE) != 0;
    // The window is created hidden and shown at the end, so the procedure can fill it in during
    // WM_INITDIALOG before anyone sees it.
    style &= ~WS_VISIBLE;
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height. Multiplying first keeps the fraction: with a base width of 6, 50 units give 50
    // * 6 / 4 = 75 pixels, while dividing first would give 72.
    int cx = tpl.cx * ORVA_DIALOG_BASE_X / 4;
    int cy = tpl.cy * ORVA_DIALOG_BASE_Y / 8;
    int x = 0, y = 0;
    // WS_CHILD is tested in the adjusted style, so a child template run as a modal dialog is
    // centred too. For an area from 100 to 900 and a width of 300, x is 100 + (800 - 300) / 2 =
    // 350. Without centring the position stays 0, 0.
    if ((tpl.style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT area;
        GetWindowRect(parent ? parent : GetDesktopWindow(), &area);
        x = area.left + (area.right - area.left - cx) / 2;
        y = area.top + (area.bottom - area.top - cy) / 2;
    }
    // CreateWindowExA reads this argument as the control ID for a child window and as a menu for
    // others, so the ID may be passed only with WS_CHILD.
    HMENU menuOrId = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(tpl.id)) : nullptr;
    HWND dialog = CreateWindowExA(tpl.exStyle, "#32770", tpl.caption.c_str(), style, x, y, cx, cy, parent, menuOrId,
                                  instance, nullptr);
    if (!dialog) return nullptr;
    // The slot can be filled only once the window exists, so messages sent during creation do not
    // reach proc through it.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (tpl.hasFont) {
        // Points become pixels at 96 per inch: 9 points give 9 * 96 / 72 = 12. The minus sign asks
        // for that character height instead of a cell height.
        HFONT font = CreateFontA(-(tpl.pointSize * 96 / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 tpl.fontFace.c_str());
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    LRESULT focus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop(dialog)), param);
    // The procedure may destroy its own dialog while initialising; the handle must not be used
    // after that.
    if (!IsWindow(dialog)) return nullptr;
    // Zero means the procedure has placed the focus itself. Otherwise the tab stop is searched
    // again, since the procedure may have added, hidden or disabled controls since the first
    // search.
    if (focus) {
        HWND first = firstTabStop(dialog);
        if (first) SetFocus(first);
    }
    if (visible) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// done is asked only between messages, so whoever makes it true must also post one, as EndDialog
// does; otherwise the loop sleeps in GetMessageA.
void runModalLoop(HWND dialog, const std::function<bool()>& done) {
    MSG msg;
    // Asking before the first wait matters: a dialog ended during WM_INITDIALOG leaves at once.
    while (!done()) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // The quit belongs to the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A true answer from IsDialogMessageA means it has used or dispatched the message already;
        // dispatching here as well would deliver it twice. The window is tested each time, as any
        // message may destroy it.
        if (!dialog || !IsWindow(dialog) || !IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

}  // namespace win32::user

using namespace win32::user;

// A later template with the same name or ID replaces the earlier one. A null list registers
// nothing, and null strings are stored as empty ones.
void RegisterDialogTemplates(HINSTANCE, const OrvaDialogTemplate* list, size_t count) {
    std::lock_guard lock(win32::user::mutex());
    auto& t = templates();
    for (size_t i = 0; list && i < count; ++i) {
        const auto& in = list[i];
        DialogTemplateRecord r;
        r.name = in.name ? in.name : "";
        r.id = in.id;
        r.cx = in.cx;
        r.cy = in.cy;
        r.caption = in.caption ? in.caption : "";
        r.style = in.style;
        r.exStyle = in.exStyle;
        r.hasFont = in.fontFace != nullptr;
        r.fontFace = in.fontFace ? in.fontFace : "";
        r.pointSize = in.pointSize;
        // The two maps hold separate copies, so giving a known name a new ID leaves the old ID's
        // entry in place. A template with neither name nor ID is dropped.
        if (!r.name.empty()) t.byName[upperAscii(r.name)] = r;
        if (r.id) t.byId[r.id] = r;
    }
}

// Returns as soon as the dialog is set up. The caller's own message loop has to call
// IsDialogMessageA if Tab, Enter and Esc are to work.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    DialogTemplateRecord tpl;
    if (!findDialogTemplate(templateName, tpl)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return createDialog(tpl, instance, parent, proc, param, 0, 0);
}

// Returns -1 when the template is unknown or the dialog cannot be made, 0 for a stale parent
// handle, and otherwise the value given to EndDialog.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    DialogTemplateRecord tpl;
    if (!findDialogTemplate(templateName, tpl)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    HWND owner = nullptr;
    if (parent) {
        owner = parent;
        // Climbs to the outermost window, so that passing a control or a page as parent still
        // blocks the whole window around it.
        for (HWND p = parentOf(owner); p; p = parentOf(owner)) owner = p;
    }
    // Read before createDialog, because the dialog procedure already runs in there and could
    // change the owner's state.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    HWND dialog = createDialog(tpl, instance, parent, proc, param, WS_VISIBLE, WS_CHILD);
    if (!dialog) return -1;
    // Set up before the owner is disabled, so an exception from any later step finds the guard in
    // place.
    ModalGuard guard{dialog, owner, ownerWasEnabled};
    if (owner && ownerWasEnabled) EnableWindow(owner, FALSE);
    auto ended = [dialog] {
        auto w = find(dialog);
        // A dialog destroyed without EndDialog counts as ended too; otherwise the loop would go on
        // waiting for a flag nobody can set.
        if (!w) return true;
        std::lock_guard lock(win32::user::mutex());
        return w->dialogEnded;
    };
    runModalLoop(dialog, ended);
    INT_PTR result = 0;
    {
        // The result has to be copied out here, while the window still exists: the guard destroys
        // it on return. If it is already gone the result stays 0.
        auto w = find(dialog);
        if (w) {
            std::lock_guard lock(win32::user::mutex());
            result = w->dialogResult;
        }
    }
    return result;
}

// Only marks and hides the dialog, so a procedure can call it and still use its window until it
// returns. A modeless dialog is left hidden, not destroyed.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    {
        std::lock_guard lock(win32::user::mutex());
        auto w = findLocked(dialog);
        if (!w || !w->dialog) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Flag and result change under one lock, so the loop cannot see the end without its
        // result.
        w->dialogEnded = true;
        w->dialogResult = result;
    }
    // Done after the lock is released, since hiding a window can run window procedures.
    ShowWindow(dialog, SW_HIDE);
    // Wake the modal loop so that it sees the end.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc) {
        // Each message starts with an empty result slot, so a handler that
        // answers TRUE without setting one never repeats an earlier answer.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        if (handled) {
            if (answersDirectly(message)) return handled;
            return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
    }
    // The procedure may have destroyed the dialog and still answered FALSE; the default handling
    // below needs a live window.
    if (!IsWindow(dialog)) return 0;
    switch (message) {
    case WM_CLOSE: {
        // Closing a dialog is its Cancel button, when that is usable.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // Posted, so the command runs after WM_CLOSE has returned. A dialog without a Cancel
        // button still gets the command, with a null lParam, while a disabled button makes the
        // close do nothing.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        auto w = find(dialog);
        if (!w) return 0;
        std::lock_guard lock(win32::user::mutex());
        return MAKELRESULT(w->defaultId, DC_HASDEFID);
    }
    case DM_SETDEFID: {
        auto w = find(dialog);
        if (!w) return FALSE;
        std::lock_guard lock(win32::user::mutex());
        w->defaultId = static_cast<WORD>(wParam);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        // lParam TRUE: wParam is the control; otherwise the next (wParam 0)
        // or previous tab stop. An edit box that gets the focus so shows
        // its whole text selected, as a Tab into it does.
        HWND to = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
        if (!to || !IsWindow(to)) return 0;
        SetFocus(to);
        // EM_SETSEL is sent only to a control that says it understands it; 0 and -1 select from
        // the start to the end.
        if (SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(to, EM_SETSEL, 0, -1);
        return 0;
    }
    case WM_INITDIALOG:
    case WM_NOTIFY:
    case WM_COMMAND:
        return 0;
    case runOnWindowThreadMessage:
        return DefWindowProcA(dialog, message, wParam, lParam);
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

namespace {

// The mnemonic of a control's text ("適用(&A)": 'a'), 0 for none; "&&" is a
// plain "&", and a double-byte character is never taken apart.
char mnemonicOf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A trail byte can itself look like a lead byte. Stepping over both together keeps the
        // scan aligned, so the "&" after such a character is not swallowed.
        if (win32::cp932::isLeadByte(c)) {
            ++i;
            continue;
        }
        if (c != '&' || i + 1 >= text.size()) continue;
        auto next = static_cast<unsigned char>(text[i + 1]);
        if (next == '&') {
            ++i;
            continue;
        }
        // The first single "&" decides: "Save && &Quit" gives 'q'. Lower case matches the folding
        // in pressMnemonic. A marked character outside ASCII gives 0 and the search ends.
        if (next < 0x80) return static_cast<char>(next >= 'A' && next <= 'Z' ? next - 'A' + 'a' : next);
        return 0;
    }
    return 0;
}

// The controls a person sees in the dialog, in order: those of a shown
// child that holds controls of its own (a property sheet's page) at its
// place.
void collectShown(HWND parent, std::vector<HWND>& shown, int depth) {
    for (HWND c : childrenOf(parent)) {
        DWORD s = styleOf(c);
        if (!(s & WS_VISIBLE)) continue;
        bool holdsControls = (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
                             (classIs(c, "#32770") && (s & DS_CONTROL));
        // The container itself is not listed, its controls are. The depth limit bounds the
        // recursion; a container at depth 8 is listed like a plain control.
        if (holdsControls && depth < 8) collectShown(c, shown, depth + 1);
        else shown.push_back(c);
    }
}

// Alt and a letter: the control whose text marks that letter acts as a
// click would (a button is pressed, a box is ticked), or a text that marks
// it gives the focus to the control after it. False when none marks it.
bool pressMnemonic(HWND dialog, WPARAM letter) {
    if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
    std::vector<HWND> shown;
    collectShown(dialog, shown, 0);
    for (size_t i = 0; i < shown.size(); ++i) {
        HWND c = shown[i];
        char text[512] = {};
        GetWindowTextA(c, text, sizeof text);
        if (mnemonicOf(text) != static_cast<char>(letter) || !IsWindowEnabled(c)) continue;
        if (classIs(c, "BUTTON")) {
            DWORD type = styleOf(c) & BS_TYPEMASK;
            // A group box cannot be pressed, so the search goes on to a later control with the
            // same letter.
            if (type == BS_GROUPBOX) continue;
            // Check boxes, radio buttons and the like take the focus with the click; a push button
            // is pressed while the focus stays where it was.
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) SetFocus(c);
            SendMessageA(c, BM_CLICK, 0, 0);
            return true;
        }
        if (classIs(c, "STATIC")) {
            // The list is already flattened, so a label can lead to a control inside a page. If no
            // enabled tab stop follows, the outer search continues.
            for (size_t j = i + 1; j < shown.size(); ++j) {
                if ((styleOf(shown[j]) & WS_TABSTOP) && IsWindowEnabled(shown[j])) {
                    // Goes through WM_NEXTDLGCTL instead of SetFocus so that an edit box also gets
                    // its text selected.
                    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(shown[j]), TRUE);
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    // FALSE tells the caller to translate and dispatch the message itself; TRUE means it has been
    // dealt with here, including by plain dispatch at the end.
    if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_SYSCHAR && pressMnemonic(dialog, msg->wParam)) return TRUE;
    if (msg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 &&
        (msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR || msg->wParam == VK_TAB)) {
        // A property sheet turns its pages with Ctrl+PageDown and Ctrl+Tab
        // (back with Ctrl+PageUp and Ctrl+Shift+Tab), as the user picks a tab.
        HWND tab = GetWindow(dialog, GW_CHILD);
        while (tab && !classIs(tab, "SysTabControl32")) tab = GetWindow(tab, GW_HWNDNEXT);
        // Without a usable tab control the key falls through, and Ctrl+Tab then moves the focus
        // like a plain Tab.
        if (tab && IsWindowVisible(tab) && IsWindowEnabled(tab)) {
            int count = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
            bool back = msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
            if (count > 1) {
                int now = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
                // Adding count - 1 steps back without going negative. With 3 tabs, back from 0
                // gives (0 + 2) % 3 = 2 and forward from 2 gives 3 % 3 = 0. No selection counts as
                // tab 0.
                userSelectTab(tab, ((now < 0 ? 0 : now) + (back ? count - 1 : 1)) % count);
            }
            return TRUE;
        }
    }
    if (msg->message == WM_KEYDOWN) {
        HWND target = msg->hwnd;
        switch (msg->wParam) {
        case VK_RETURN: {
            // A control that asks for Enter takes it (a list opens its row,
            // a box of lines breaks one, a field presses its own button); a
            // push button that has the focus is pressed, as the desktop
            // presses it; anything else presses the dialog's default.
            LRESULT code = SendMessageA(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
            // Leaves for the dispatch at the end, where translation makes the WM_CHAR from which a
            // multi-line edit with ES_WANTRETURN inserts its line break.
            if (code & DLGC_WANTMESSAGE) break;
            if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(target)) {
                SendMessageA(target, BM_CLICK, 0, 0);
                return TRUE;
            }
            {
                // The high word carries DC_HASDEFID, so the ID has to be cut out.
                WORD id = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
                HWND button = GetDlgItem(dialog, id);
                // With no such control the command is still sent, with a null lParam. A disabled
                // default button swallows Enter.
                if (!button || IsWindowEnabled(button))
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            }
            return TRUE;
        }
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
        case VK_TAB: {
            // Shift+Tab goes back.
            HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE);
            if (next) SetFocus(next);
            return TRUE;
        }
        default: break;
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    // Cleared first, so a missing control leaves an empty string and not the buffer's old
    // contents.
    if (buffer && size > 0) buffer[0] = 0;
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, buffer, size)) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

// The return value alone cannot tell a real 0 from a failure; translated becomes TRUE only once
// the whole text has been accepted.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    char buffer[64];
    if (!GetDlgItemTextA(dialog, id, buffer, sizeof buffer)) return 0;
    const char* p = buffer;
    while (*p == ' ') ++p;
    bool negative = false;
    // With isSigned false the minus is not skipped, so "-5" fails the digit test below.
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Tested after every digit, so value cannot overflow however long the text is.
        // "4294967296" is refused.
        if (value > 0xFFFFFFFFLL) return 0;
    }
    while (*p == ' ') ++p;
    // Only spaces may follow the digits: "12 " is 12, but "12a" fails.
    if (*p) return 0;
    if (translated) *translated = TRUE;
    // A negative number comes back in its unsigned form: "-5" gives 4294967291, which the caller
    // casts back to int.
    return static_cast<UINT>(negative ? -value : value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char buffer[32];
    if (isSigned) std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else std::snprintf(buffer, sizeof buffer, "%u", value);
    return SetDlgItemTextA(dialog, id, buffer);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // Missing IDs in the range are passed over. A checkId outside the range leaves the whole group
    // unchecked.
    for (int id = firstId; id <= lastId; ++id) {
        HWND item = GetDlgItem(dialog, id);
        if (item) SendMessageA(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (!rect || !IsWindow(dialog)) return FALSE;
    // Uses the same bases and rounding as createDialog, so mapped positions fit the dialog's own
    // size.
    rect->left = rect->left * ORVA_DIALOG_BASE_X / 4;
    rect->right = rect->right * ORVA_DIALOG_BASE_X / 4;
    rect->top = rect->top * ORVA_DIALOG_BASE_Y / 8;
    rect->bottom = rect->bottom * ORVA_DIALOG_BASE_Y / 8;
    return TRUE;
}

namespace {

// The tab stops of a dialog in order; a shown child that holds controls of
// its own (a property sheet's page) lends them its place in the order.
void collectTabStops(HWND parent, std::vector<HWND>& stops, int depth) {
    for (HWND c : childrenOf(parent)) {
        DWORD s = styleOf(c);
        // A hidden or disabled page is skipped together with everything inside it, even if its
        // controls are enabled themselves.
        if (!(s & WS_VISIBLE) || (s & WS_DISABLED)) continue;
        bool holdsControls = (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
                             (classIs(c, "#32770") && (s & DS_CONTROL));
        if (holdsControls && depth < 8) collectTabStops(c, stops, depth + 1);
        else if (s & WS_TABSTOP) stops.push_back(c);
    }
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    collectTabStops(dialog, stops, 0);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is no tab stop, or null when nothing has the focus, starts the walk at the
    // first stop, or at the last when going back.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
    return (it + 1) == stops.end() ? stops.front() : *(it + 1);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    auto kids = childrenOf(dialog);
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end()) return nullptr;
    // The group runs from the last WS_GROUP at or before the control to the
    // next WS_GROUP after it.
    auto first = it;
    while (first != kids.begin() && !(styleOf(*first) & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != kids.end() && !(styleOf(*last) & WS_GROUP)) ++last;
    // Wraps within the group. For children A (WS_GROUP), B, C, D (WS_GROUP) the group of B is A to
    // C: next after C is A, previous before A is C. Hidden and disabled controls are not skipped.
    if (previous) return it == first ? *(last - 1) : *(it - 1);
    return (it + 1) == last ? *first : *(it + 1);
}
