#pragma once
// The text a person edits in a box: an EDIT control's, and the edit field of
// a combo box (COMBOBOX, ComboBoxEx32) that has one. Both take the same keys
// through textFieldProc, those of a desktop's text field: the arrows, Home
// and End (with Shift they select, with Ctrl the arrows go by words),
// Delete and BackSpace (with Ctrl a word; in a box of lines with Ctrl+Shift
// to the line's end or start), Shift+Delete (cut), Insert (overwrite on
// and off),
// Ctrl+Insert (copy), Shift+Insert (paste) and Ctrl+A, C, X, V and Z; and
// report a change with their own notification codes.
//
// No control character gets into the text from a person: a typed one is
// dropped, and a paste that holds one is refused whole (a multi-line box
// takes its line breaks, a single-line box the first line).
#include <string>
#include <win32/user.h>

namespace win32::user {

struct TextField {
    size_t selStart = 0;
    size_t selEnd = 0;
    bool caretAtStart = false;  // the caret is at selStart (a selection made leftwards)
    size_t limit = 30000;
    bool modified = false;
    char passwordChar = '*';
    int pendingLead = -1;
    bool overwrite = false;  // Insert: what is typed replaces the character after the caret
    std::string undoText;
    bool canUndo = false;
    // What a change reports to the parent: EN_UPDATE then EN_CHANGE for an
    // edit box, CBN_EDITUPDATE then CBN_EDITCHANGE for a combo box.
    WORD updateCode = EN_UPDATE;
    WORD changeCode = EN_CHANGE;
};

// Runs the typing, the selection keys and the clipboard messages (WM_CHAR,
// WM_KEYDOWN, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO, EM_UNDO) on the
// window's text; style holds the ES_ bits that apply. False for another
// message.
bool textFieldProc(HWND hwnd, TextField& field, UINT message, WPARAM wParam, LPARAM lParam, DWORD style,
                   LRESULT& result);
// Selects from anchor to caret (clamped to the text); the view shows it.
void selectInField(HWND hwnd, TextField& field, long long anchor, long long caret);
// New text from the program: the selection as given, no undo, unmodified.
void resetField(TextField& field, size_t anchor, size_t caret);

}  // namespace win32::user
