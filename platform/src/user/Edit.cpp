// EDIT: single- and multi-line text boxes. Positions are byte offsets into
// the Shift_JIS text, as in an ANSI edit control; a double-byte character
// is never split. Typed characters arrive as WM_CHAR (a double-byte one as
// its lead byte then its trail byte) and report EN_UPDATE and EN_CHANGE.
// The selection has an anchor and a caret (the end the arrows move); with
// Shift held the arrows, Home and End move the caret only. Ctrl+A selects
// everything, Ctrl+C, Ctrl+X and Ctrl+V are WM_COPY, WM_CUT and WM_PASTE:
// the clipboard's text (CF_TEXT) goes in at the selection (a single-line
// box takes its first line only). A password box copies nothing.
#include <algorithm>
#include <cstring>
#include <win32/handle.h>

#include "ComboState.h"
#include "Controls.h"
#include "TextField.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

struct EditState : ControlState, TextField {};

size_t charStartBefore(const std::string& text, size_t pos) {
    size_t i = 0, last = 0;
    while (i < pos && i < text.size()) {
        last = i;
        i += (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return last;
}

size_t charEndAfter(const std::string& text, size_t pos) {
    if (pos >= text.size()) return text.size();
    return pos + ((isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1);
}

// The start of the line that holds pos, and its end (before its CR LF).
size_t lineStart(const std::string& text, size_t pos) {
    size_t at = text.rfind("\r\n", pos >= 2 ? pos - 2 : std::string::npos);
    return (pos < 2 || at == std::string::npos) ? 0 : at + 2;
}

size_t lineEnd(const std::string& text, size_t pos) {
    size_t at = text.find("\r\n", pos);
    return at == std::string::npos ? text.size() : at;
}

// Selects from anchor to caret (either way round).
void select(TextField& s, size_t anchor, size_t caret) {
    s.selStart = std::min(anchor, caret);
    s.selEnd = std::max(anchor, caret);
    s.caretAtStart = caret < anchor;
}

// The caret after a movement key, or false for another key.
bool moveCaret(const TextField& s, const std::string& text, WPARAM key, bool extend, bool multiLine, size_t& caret) {
    size_t now = s.caretAtStart ? s.selStart : s.selEnd;
    bool selection = s.selStart != s.selEnd;
    switch (key) {
    case VK_LEFT:
        // Without Shift a selection closes at its left end.
        caret = (selection && !extend) ? s.selStart : now ? charStartBefore(text, now) : 0;
        return true;
    case VK_RIGHT:
        caret = (selection && !extend) ? s.selEnd : charEndAfter(text, now);
        return true;
    case VK_HOME: caret = multiLine ? lineStart(text, now) : 0; return true;
    case VK_END: caret = multiLine ? lineEnd(text, now) : text.size(); return true;
    default: return false;
    }
}

// The selected text, for the clipboard (CF_TEXT).
bool copySelection(HWND hwnd, const TextField& s) {
    std::string text = rawText(hwnd);
    size_t a = std::min(s.selStart, text.size()), b = std::min(s.selEnd, text.size());
    if (a >= b || !OpenClipboard(hwnd)) return false;
    std::string part = text.substr(a, b - a);
    bool put = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, part.size() + 1)) {
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, part.c_str(), part.size() + 1);
            GlobalUnlock(block);
            EmptyClipboard();
            put = SetClipboardData(CF_TEXT, block) != nullptr;
        }
        if (!put) GlobalFree(block);
    }
    CloseClipboard();
    return put;
}

void changed(HWND hwnd, const TextField& s) {
    notifyParentCommand(hwnd, s.updateCode);
    if (IsWindow(hwnd)) notifyParentCommand(hwnd, s.changeCode);
}

// Replaces the selection with text; false when the limit leaves no room.
bool replaceSelection(HWND hwnd, TextField& s, std::string insert, bool wholeOrNothing) {
    std::string text = rawText(hwnd);
    size_t a = std::min(s.selStart, text.size()), b = std::min(s.selEnd, text.size());
    if (a > b) std::swap(a, b);
    size_t room = s.limit > text.size() - (b - a) ? s.limit - (text.size() - (b - a)) : 0;
    if (insert.size() > room) {
        if (wholeOrNothing) {
            notifyParentCommand(hwnd, EN_MAXTEXT);
            return false;
        }
        size_t cut = 0;
        while (cut < insert.size()) {
            size_t next = charEndAfter(insert, cut);
            if (next > room) break;
            cut = next;
        }
        insert.resize(cut);
        notifyParentCommand(hwnd, EN_MAXTEXT);
    }
    s.undoText = text;
    s.canUndo = true;
    text = text.substr(0, a) + insert + text.substr(b);
    s.selStart = s.selEnd = a + insert.size();
    s.caretAtStart = false;
    s.modified = true;
    setRawText(hwnd, text);
    changed(hwnd, s);
    return true;
}

}  // namespace

bool textFieldProc(HWND hwnd, TextField& field, UINT message, WPARAM wParam, LPARAM, DWORD style,
                   LRESULT& result) {
    TextField* s = &field;
    result = 0;
    switch (message) {
    case WM_CHAR: {
        unsigned c = static_cast<unsigned>(wParam) & 0xFF;
        // Selecting and copying work in a read-only box too.
        if (s->pendingLead < 0 && c == 1) {  // Ctrl+A
            select(*s, 0, rawText(hwnd).size());
            viewChanged(hwnd);
            return true;
        }
        if (s->pendingLead < 0 && c == 3) {  // Ctrl+C
            SendMessageA(hwnd, WM_COPY, 0, 0);
            return true;
        }
        if (style & ES_READONLY) {
            MessageBeep(0);
            return true;
        }
        if (s->pendingLead >= 0) {
            std::string dbcs{static_cast<char>(s->pendingLead), static_cast<char>(c)};
            s->pendingLead = -1;
            if (style & ES_NUMBER) {
                MessageBeep(0);
                return true;
            }
            replaceSelection(hwnd, *s, dbcs, true);
            return true;
        }
        if (isLeadByte(static_cast<unsigned char>(c))) {
            s->pendingLead = static_cast<int>(c);
            return true;
        }
        switch (c) {
        case 22: SendMessageA(hwnd, WM_PASTE, 0, 0); return true;
        case 24: SendMessageA(hwnd, WM_CUT, 0, 0); return true;
        case 26: SendMessageA(hwnd, WM_UNDO, 0, 0); return true;
        case VK_BACK: {
            if (s->selStart == s->selEnd) {
                if (s->selStart == 0) return true;
                s->selStart = charStartBefore(rawText(hwnd), s->selStart);
            }
            replaceSelection(hwnd, *s, "", false);
            return true;
        }
        case '\r':
            if (style & ES_MULTILINE) replaceSelection(hwnd, *s, "\r\n", true);
            else MessageBeep(0);
            return true;
        default: break;
        }
        if (c < 0x20) return true;
        if ((style & ES_NUMBER) && (c < '0' || c > '9')) {
            MessageBeep(0);
            return true;
        }
        char ch = static_cast<char>(c);
        if ((style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if ((style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        replaceSelection(hwnd, *s, std::string(1, ch), true);
        return true;
    }
    case WM_KEYDOWN: {
        std::string text = rawText(hwnd);
        if (wParam == VK_DELETE) {
            if (style & ES_READONLY) return true;
            if (s->selStart == s->selEnd) s->selEnd = charEndAfter(text, s->selEnd);
            if (s->selStart != s->selEnd) replaceSelection(hwnd, *s, "", false);
            return true;
        }
        bool extend = GetKeyState(VK_SHIFT) < 0;
        size_t caret = 0;
        if (!moveCaret(*s, text, wParam, extend, (style & ES_MULTILINE) != 0, caret)) return true;
        select(*s, extend ? (s->caretAtStart ? s->selEnd : s->selStart) : caret, caret);
        // The caret moved: a view shows it there.
        viewChanged(hwnd);
        return true;
    }
    case EM_UNDO:
    case WM_UNDO: {
        if (!s->canUndo) {
            result = FALSE;
            return true;
        }
        std::string current = rawText(hwnd);
        setRawText(hwnd, s->undoText);
        s->undoText = current;
        select(*s, 0, 0);
        changed(hwnd, *s);
        result = TRUE;
        return true;
    }
    case WM_CLEAR:
        if (!(style & ES_READONLY) && s->selStart != s->selEnd) replaceSelection(hwnd, *s, "", false);
        return true;
    case WM_CUT:
        if (style & ES_PASSWORD) return true;
        SendMessageA(hwnd, WM_COPY, 0, 0);
        SendMessageA(hwnd, WM_CLEAR, 0, 0);
        return true;
    case WM_COPY:
        if (!(style & ES_PASSWORD)) copySelection(hwnd, *s);
        return true;
    case WM_PASTE: {
        if (style & ES_READONLY) return true;
        std::string pasted;
        if (OpenClipboard(hwnd)) {
            HANDLE data = GetClipboardData(CF_TEXT);
            const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
            if (bytes) {
                pasted.assign(bytes, strnlen(bytes, GlobalSize(data)));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        if (!(style & ES_MULTILINE)) pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
        if (!pasted.empty()) replaceSelection(hwnd, *s, pasted, false);
        return true;
    }
    default: return false;
    }
}

void selectInField(HWND hwnd, TextField& field, long long anchor, long long caret) {
    size_t len = rawText(hwnd).size();
    if (caret < 0 || static_cast<size_t>(caret) > len) caret = static_cast<long long>(len);
    if (anchor < 0 || static_cast<size_t>(anchor) > len) anchor = static_cast<long long>(len);
    select(field, static_cast<size_t>(anchor), static_cast<size_t>(caret));
    viewChanged(hwnd);
}

void resetField(TextField& field, size_t anchor, size_t caret) {
    select(field, anchor, caret);
    field.pendingLead = -1;
    field.modified = false;
    field.canUndo = false;
}

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<EditState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    DWORD style = styleOf(hwnd);
    LRESULT result = 0;
    if (textFieldProc(hwnd, *s, message, wParam, lParam, style, result)) return result;
    switch (message) {
    case WM_CREATE:
        if (style & ES_MULTILINE) s->limit = 30000;
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        resetField(*s, 0, 0);
        // A multi-line box does not report text set by the program.
        if (!(style & ES_MULTILINE)) changed(hwnd, *s);
        return r;
    }
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s->selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s->selEnd);
        if (s->selStart > 0xFFFF || s->selEnd > 0xFFFF) return -1;
        return MAKELRESULT(s->selStart, s->selEnd);
    }
    case EM_SETSEL: {
        long long a = static_cast<long long>(static_cast<INT_PTR>(wParam));
        long long b = static_cast<long long>(lParam);
        if (a == -1) {
            s->selStart = s->selEnd;
            s->caretAtStart = false;
            return 0;
        }
        // The caret goes to the second position: a start past the end
        // selects leftwards.
        selectInField(hwnd, *s, a, b);
        return 0;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        replaceSelection(hwnd, *s, text ? text : "", false);
        if (!wParam) s->canUndo = false;
        return 0;
    }
    case EM_LIMITTEXT:
        s->limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY:
        setStyleBits(hwnd, wParam ? ES_READONLY : 0, wParam ? 0 : ES_READONLY);
        return TRUE;
    case EM_GETMODIFY: return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETPASSWORDCHAR:
        s->passwordChar = static_cast<char>(wParam);
        setStyleBits(hwnd, wParam ? ES_PASSWORD : 0, wParam ? 0 : ES_PASSWORD);
        return 0;
    case EM_GETPASSWORDCHAR: return (style & ES_PASSWORD) ? static_cast<unsigned char>(s->passwordChar) : 0;
    case EM_GETLINECOUNT: {
        if (!(style & ES_MULTILINE)) return 1;
        std::string text = rawText(hwnd);
        LRESULT lines = 1;
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
        return lines;
    }
    case EM_CANUNDO: return s->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: s->canUndo = false; return 0;
    case WM_SETFOCUS: notifyParentCommand(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParentCommand(hwnd, EN_KILLFOCUS); return 0;
    case WM_PAINT:
        // A read-only or disabled box is coloured like a static text.
        paintControl(hwnd, (style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool editSelection(HWND edit, size_t& anchor, size_t& caret) {
    auto state = controlStateOf(edit);
    const TextField* s = nullptr;
    if (auto e = std::dynamic_pointer_cast<EditState>(state)) s = e.get();
    else if (auto c = std::dynamic_pointer_cast<ComboState>(state)) s = &c->field;
    if (!s) return false;
    anchor = s->caretAtStart ? s->selEnd : s->selStart;
    caret = s->caretAtStart ? s->selStart : s->selEnd;
    return true;
}

}  // namespace win32::user
