#pragma once
// What a dialog asks of the text in its fields before it takes them: no
// control character (a tab, an escape, DEL...) in any, whatever brought it
// there (a file, a folder's name, text set by the program). A box of lines
// (ES_MULTILINE) may hold CR LF line breaks. The refusal names the field by
// the caption in front of it, as the dialogs' other refusals do.
#include <initializer_list>
#include <string>

#include <win32/user.h>

namespace orva3::windows {

class FieldText {
public:
    FieldText() = delete;

    // Whether the text holds a control character (CR LF allowed in lines).
    static bool holdsControl(const std::string& text, bool lines);
    // Whether the field's text holds one.
    static bool holdsControl(HWND field);
    // The first of the fields whose text holds one; null for none.
    static HWND firstWithControl(std::initializer_list<HWND> fields);
    // The refusal: "「ユーザ名」に制御文字 (タブ、DEL など) は使えません。",
    // named by the static text before the field ("入力欄" without one).
    static std::string controlRefusal(HWND field);
};

}  // namespace orva3::windows
