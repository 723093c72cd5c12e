/*
 * Pairs the names of built-in window classes with their default procedures in one constant table,
 * built on the first call and returned by reference to every caller.
 */
#include "Controls.h"

namespace win32::user {

const std::vector<BuiltInClass>& builtInClasses() {
    static const std::vector<BuiltInClass> classes = {
        {"#32770", DefDlgProcA},
        {"STATIC", staticProc},
        {"BUTTON", buttonProc},
        {"EDIT", editProc},
        {"COMBOBOX", comboBoxProc},
        {"SysListView32", listViewProc},
        {"msctls_updown32", upDownProc},
        {"msctls_progress32", progressProc},
        {"ComboBoxEx32", comboBoxExProc},
        {"SysTabControl32", tabControlProc},
    };
    return classes;
}

}  // namespace win32::user
