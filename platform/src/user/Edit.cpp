// EDIT: single- and multi-line text boxes. Positions are byte offsets into
// the Shift_JIS text, as in an ANSI edit control; a double-byte character
// is never split. Typed characters arrive as WM_CHAR (a double-byte one as
// its lead byte then its trail byte) and report EN_UPDATE and EN_CHANGE.
// The selection has an anchor and a caret (the end the arrows move); with
// Shift held the arrows, Home and End move the caret only. The keys are a
// desktop text field's (TextField.h); Ctrl+C, Ctrl+X and Ctrl+V are
// WM_COPY, WM_CUT and WM_PASTE: the clipboard's text (CF_TEXT) goes in at
// the selection (a single-line box takes its first line only). A password
// box copies nothing, and its words are the whole text: moving or deleting
// by words tells nothing of what it holds.
#include <algorithm>
#include <cstring>
#include <win32/handle.h>

#include "ComboState.h"
#include "Controls.h"
#include "TextField.h"
#include "TextWords.h"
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
bool moveCaret(const TextField& s, const std::string& text, WPARAM key, bool extend, bool words, bool multiLine,
               bool wholeWords, size_t& caret) {
    size_t now = s.caretAtStart ? s.selStart : s.selEnd;
    bool selection = s.selStart != s.selEnd;
    switch (key) {
    case VK_LEFT:
        // Without Shift a selection closes at its left end.
        if (selection && !extend) caret = s.selStart;
        else if (words) caret = wholeWords ? 0 : wordStartBefore(text, now);
        else caret = now ? charStartBefore(text, now) : 0;
        return true;
    case VK_RIGHT:
        if (selection && !extend) caret = s.selEnd;
        else if (words) caret = wholeWords ? text.size() : wordEndAfter(text, now);
        else caret = charEndAfter(text, now);
        return true;
    // Ctrl with Home and End: the whole text's ends, as on one line.
    case VK_HOME: caret = multiLine && !words ? lineStart(text, now) : 0; return true;
    case VK_END: caret = multiLine && !words ? lineEnd(text, now) : text.size(); return true;
    default: return false;
    }
}

// Whether a text holds a character no person types into a box: a control
// character, or in a box of lines a CR or LF that is not one CR LF line
// break. (Neither byte ever trails a Shift_JIS lead byte.)
bool holdsControl(const std::string& text, bool lines) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (lines && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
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

// Typed text in place of the selection, or in overwrite mode of the
// character after the caret (none at the end).
void typeText(HWND hwnd, TextField& s, const std::string& typed) {
    if (s.overwrite && s.selStart == s.selEnd) {
        std::string text = rawText(hwnd);
        if (s.selEnd < text.size() && text.compare(s.selEnd, 2, "\r\n") != 0) s.selEnd = charEndAfter(text, s.selEnd);
    }
    replaceSelection(hwnd, s, typed, true);
}

// Deletes the selection, or else from the caret to where a key reaches.
void deleteTo(HWND hwnd, TextField& s, size_t reach) {
    if (s.selStart == s.selEnd) {
        s.selStart = std::min(s.selStart, reach);
        s.selEnd = std::max(s.selEnd, reach);
    }
    if (s.selStart != s.selEnd) replaceSelection(hwnd, s, "", false);
}

// Delete and BackSpace held with Ctrl: a word on, BackSpace back; in a box
// of lines Ctrl+Shift takes the line to its end or start (a desktop's
// single-line field does nothing then).
void deleteByKey(HWND hwnd, TextField& s, WPARAM key, bool shift, bool multiLine, bool password) {
    if (shift && !multiLine) return;
    const std::string text = rawText(hwnd);
    const size_t caret = s.caretAtStart ? s.selStart : s.selEnd;
    size_t reach;
    if (key == VK_DELETE)
        reach = shift ? lineEnd(text, caret) : password ? text.size() : wordEndAfter(text, caret);
    else
        reach = shift ? lineStart(text, caret) : password ? 0 : wordStartBefore(text, caret);
    deleteTo(hwnd, s, reach);
}

}  // namespace

bool textFieldProc(HWND hwnd, TextField& field, UINT message, WPARAM wParam, LPARAM, DWORD style,
                   LRESULT& result) {
    TextField* s = &field;
    result = 0;
    const bool multiLine = (style & ES_MULTILINE) != 0;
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
            typeText(hwnd, *s, dbcs);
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
            if (multiLine) replaceSelection(hwnd, *s, "\r\n", true);
            else MessageBeep(0);
            return true;
        default: break;
        }
        // Any other control character (DEL too) types nothing.
        if (c < 0x20 || c == 0x7F) return true;
        if ((style & ES_NUMBER) && (c < '0' || c > '9')) {
            MessageBeep(0);
            return true;
        }
        char ch = static_cast<char>(c);
        if ((style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if ((style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        typeText(hwnd, *s, std::string(1, ch));
        return true;
    }
    case WM_KEYDOWN: {
        const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool password = (style & ES_PASSWORD) != 0;
        if (wParam == VK_INSERT) {
            if (ctrl && !shift) SendMessageA(hwnd, WM_COPY, 0, 0);
            else if (shift && !ctrl) SendMessageA(hwnd, WM_PASTE, 0, 0);
            else if (!shift && !ctrl) {
                s->overwrite = !s->overwrite;
                viewChanged(hwnd);
            }
            return true;
        }
        if (wParam == VK_DELETE && shift && !ctrl) {
            SendMessageA(hwnd, WM_CUT, 0, 0);
            return true;
        }
        if (wParam == VK_DELETE || (wParam == VK_BACK && ctrl)) {
            if (style & ES_READONLY) {
                MessageBeep(0);
                return true;
            }
            if (ctrl) {
                deleteByKey(hwnd, *s, wParam, shift, multiLine, password);
                return true;
            }
            deleteTo(hwnd, *s, charEndAfter(rawText(hwnd), s->selEnd));
            return true;
        }
        std::string text = rawText(hwnd);
        size_t caret = 0;
        if (!moveCaret(*s, text, wParam, shift, ctrl, multiLine, password, caret)) return true;
        select(*s, shift ? (s->caretAtStart ? s->selEnd : s->selStart) : caret, caret);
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
        if (!multiLine) pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
        // A tab, an escape or a DEL in what was copied is no part of a name,
        // a path or a number: the box refuses the paste, as a number box
        // refuses a letter.
        if (holdsControl(pasted, multiLine)) {
            MessageBeep(0);
            return true;
        }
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
    case WM_GETDLGCODE: {
        // A box of lines takes every key, Enter only with ES_WANTRETURN.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const auto* asked = reinterpret_cast<const MSG*>(lParam);
        const bool enter = asked && asked->message == WM_KEYDOWN && asked->wParam == VK_RETURN;
        if ((style & ES_MULTILINE) && (!enter || (style & ES_WANTRETURN))) code |= DLGC_WANTALLKEYS;
        return code;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

namespace {

// The text field of an edit box or a combo box; null for another window.
std::shared_ptr<const TextField> fieldOf(HWND window) {
    auto state = controlStateOf(window);
    if (auto e = std::dynamic_pointer_cast<EditState>(state)) return e;
    if (auto c = std::dynamic_pointer_cast<ComboState>(state)) return std::shared_ptr<const TextField>(c, &c->field);
    return nullptr;
}

}  // namespace

bool editOverwrites(HWND edit) {
    auto s = fieldOf(edit);
    return s && s->overwrite;
}

bool editSelection(HWND edit, size_t& anchor, size_t& caret) {
    auto s = fieldOf(edit);
    if (!s) return false;
    anchor = s->caretAtStart ? s->selEnd : s->selStart;
    caret = s->caretAtStart ? s->selStart : s->selEnd;
    return true;
}

}  // namespace win32::user
