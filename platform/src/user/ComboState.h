#pragma once
// The state of a combo box, shared by COMBOBOX and ComboBoxEx32.
#include <string>
#include <vector>

#include "TextField.h"
#include "WindowManager.h"

namespace win32::user {

struct ComboItem {
    std::string text;
    LPARAM data = 0;
};

struct ComboState : ControlState {
    ComboState() {
        field.limit = 0x7FFFFFFE;  // none until CB_LIMITTEXT
        field.updateCode = CBN_EDITUPDATE;
        field.changeCode = CBN_EDITCHANGE;
    }
    std::vector<ComboItem> items;
    int selection = CB_ERR;
    bool dropped = false;
    // The edit field of the kinds that have one.
    TextField field;
};

}  // namespace win32::user
