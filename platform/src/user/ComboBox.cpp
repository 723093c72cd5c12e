// COMBOBOX: a list of texts with one selected entry. A drop-down list shows
// the selected text as its window text; the other kinds have an edit field
// whose text is the window text, edited with the keys of an edit box
// (TextField.h; typing there reports CBN_EDITUPDATE and CBN_EDITCHANGE).
// A chosen item's text is shown selected whole. A selection by the program
// (CB_SETCURSEL) reports nothing; a selection by the user reports
// CBN_SELENDOK and CBN_SELCHANGE.
#include <algorithm>

#include "ComboState.h"
#include "TextField.h"
#include "Controls.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// Folds ASCII letters only and ignores the locale; other bytes pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int compareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes above 0x7F sort after ASCII instead of before it as
        // negative chars would.
        unsigned char x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text begins the other, the shorter sorts first: "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any text.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Makes the window text follow the selection and selects all of it in the field. A selection
// outside the list gives an empty text. The parent is not notified from here.
void showSelection(HWND hwnd, ComboState& s) {
    std::string text = (s.selection >= 0 && s.selection < static_cast<int>(s.items.size()))
                           ? s.items[static_cast<size_t>(s.selection)].text
                           : std::string();
    setRawText(hwnd, text);
    resetField(s.field, 0, text.size());
    viewChanged(hwnd);
}

int findItem(const ComboState& s, WPARAM start, const char* text, bool exact) {
    if (!text) return CB_ERR;
    int n = static_cast<int>(s.items.size());
    if (n == 0) return CB_ERR;
    int first = static_cast<int>(static_cast<INT_PTR>(start));
    // The search begins after start and wraps round, so start itself is tried last: with 4 items
    // and start 1 the order is 2, 3, 0, 1. A start of -1 or out of range begins at item 0.
    first = (first < 0 || first >= n) ? 0 : first + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const std::string& item = s.items[static_cast<size_t>(i)].text;
        if (exact ? compareNoCase(item, text) == 0 : startsWithNoCase(item, text)) return i;
    }
    return CB_ERR;
}

}  // namespace

LRESULT CALLBACK comboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<ComboState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    DWORD style = styleOf(hwnd);
    // The low two style bits hold the kind as a number, so they are compared as a whole.
    bool dropList = (style & 3) == CBS_DROPDOWNLIST;
    // Taken before the message changes the list; CB_DELETESTRING therefore returns count - 1.
    auto count = static_cast<int>(s->items.size());
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        ComboItem item{text ? text : "", 0};
        int at;
        if (message == CB_ADDSTRING) {
            at = count;
            if (style & CBS_SORT) {
                // An equal text goes after those already there: adding "BEE" to "Ant", "bee" gives
                // index 2.
                at = 0;
                while (at < count && compareNoCase(s->items[static_cast<size_t>(at)].text, item.text) <= 0) ++at;
            }
        } else {
            // CB_INSERTSTRING ignores CBS_SORT. Both -1 and the current count append.
            at = static_cast<int>(static_cast<INT_PTR>(wParam));
            if (at == -1) at = count;
            if (at < 0 || at > count) return CB_ERR;
        }
        s->items.insert(s->items.begin() + at, item);
        // Keeps the same item selected when one is put at or before it: selection 2 becomes 3
        // after an insert at 2. No selection is -1, below any index, and stays so.
        if (s->selection >= at) ++s->selection;
        viewChanged(hwnd);
        return at;
    }
    case CB_DELETESTRING: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) return CB_ERR;
        s->items.erase(s->items.begin() + at);
        if (s->selection == at) {
            s->selection = CB_ERR;
            // Only a drop-down list loses its text with the selected item; the kinds with an edit
            // field keep what stands there.
            if (dropList) showSelection(hwnd, *s);
        } else if (s->selection > at) {
            --s->selection;
        }
        viewChanged(hwnd);
        return count - 1;
    }
    case CB_RESETCONTENT:
        s->items.clear();
        s->selection = CB_ERR;
        if (dropList) showSelection(hwnd, *s);
        viewChanged(hwnd);
        return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return s->selection;
    case CB_SETCURSEL: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) {
            // An index outside the list, such as -1, clears the selection and the text. The result
            // is CB_ERR even when clearing was what the caller wanted.
            s->selection = CB_ERR;
            showSelection(hwnd, *s);
            return CB_ERR;
        }
        s->selection = at;
        showSelection(hwnd, *s);
        return at;
    }
    case CB_GETLBTEXT: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count || !lParam) return CB_ERR;
        const std::string& t = s->items[static_cast<size_t>(at)].text;
        // The limit counts the terminating zero, so the caller's buffer must hold CB_GETLBTEXTLEN
        // + 1 bytes.
        return copyText(t, t.size() + 1, lParam);
    }
    case CB_GETLBTEXTLEN: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) return CB_ERR;
        return static_cast<LRESULT>(s->items[static_cast<size_t>(at)].text.size());
    }
    case CB_GETITEMDATA: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) return CB_ERR;
        return s->items[static_cast<size_t>(at)].data;
    }
    case CB_SETITEMDATA: {
        int at = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (at < 0 || at >= count) return CB_ERR;
        s->items[static_cast<size_t>(at)].data = lParam;
        return CB_OKAY;
    }
    case CB_FINDSTRING: return findItem(*s, wParam, reinterpret_cast<const char*>(lParam), false);
    case CB_FINDSTRINGEXACT: return findItem(*s, wParam, reinterpret_cast<const char*>(lParam), true);
    case CB_SELECTSTRING: {
        int at = findItem(*s, wParam, reinterpret_cast<const char*>(lParam), false);
        // Without a match the old selection and text stay, unlike CB_SETCURSEL with a bad index.
        if (at == CB_ERR) return CB_ERR;
        s->selection = at;
        showSelection(hwnd, *s);
        return at;
    }
    case CB_SHOWDROPDOWN:
        // Asking for the state it already has sends no notification.
        if (s->dropped != (wParam != 0)) {
            s->dropped = wParam != 0;
            notifyParentCommand(hwnd, s->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
            viewChanged(hwnd);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT: s->field.limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE; return TRUE;
    case CB_GETEDITSEL: {
        if (dropList) return CB_ERR;
        // Either pointer may be null. The return value has only 16 bits for each position, so
        // larger ones come back whole only through the pointers.
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s->field.selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s->field.selEnd);
        return MAKELRESULT(s->field.selStart, s->field.selEnd);
    }
    case CB_SETEDITSEL: {
        // LOWORD the anchor, HIWORD the caret (-1: the end), as EM_SETSEL's two.
        if (dropList) return CB_ERR;
        // The casts to short turn 0xFFFF into -1.
        auto anchor = static_cast<short>(LOWORD(lParam)), caret = static_cast<short>(HIWORD(lParam));
        selectInField(hwnd, s->field, anchor, caret);
        return TRUE;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        // The old caret and selection could lie beyond the end of the new text. The selected item
        // is left as it was.
        resetField(s->field, 0, 0);
        viewChanged(hwnd);
        return r;
    }
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO: {
        if (dropList) return 0;
        // The edit field takes no ES_ style of the combo's own bits.
        LRESULT result = 0;
        textFieldProc(hwnd, s->field, message, wParam, lParam, 0, result);
        return result;
    }
    case WM_SETFOCUS: notifyParentCommand(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParentCommand(hwnd, CBN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void userSelectComboItem(HWND combo, int index) {
    if (!IsWindowEnabled(combo)) return;
    // A disabled combo or an index outside the list ends here without notifications, but the bad
    // index has by then cleared the selection.
    if (SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return;
    notifyParentCommand(combo, CBN_SELENDOK);
    // The parent may destroy the combo while handling CBN_SELENDOK.
    if (IsWindow(combo)) notifyParentCommand(combo, CBN_SELCHANGE);
}

}  // namespace win32::user
