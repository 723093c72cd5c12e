#pragma once
// The state of a combo box, shared by COMBOBOX and ComboBoxEx32.
#include <string>
#include <vector>

#include "WindowManager.h"

namespace win32::user {

struct ComboItem {
    std::string text;
    LPARAM data = 0;
};

struct ComboState : ControlState {
    std::vector<ComboItem> items;
    int selection = CB_ERR;
    bool dropped = false;
    size_t limit = 0;
};

}  // namespace win32::user
