#pragma once
// Combo box ("COMBOBOX"). The create operations take the window class from
// getClassName, so a CombBoxEx made with them is an extended combo box.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class CombBox : public Control {
public:
    CombBox();
    ~CombBox() override;
    // style -1: CBS_SIMPLE | CBS_AUTOHSCROLL; base -1: WS_CHILD | WS_VISIBLE.
    HWND createSimple(HWND parent, int id, int x, int y, int width, int height, DWORD style = DEFAULT_STYLE,
                      DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // style -1: CBS_DROPDOWN. The height includes the list.
    HWND createDropDown(HWND parent, int id, int x, int y, int width, int height, DWORD style = DEFAULT_STYLE,
                        DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // style -1: CBS_DROPDOWNLIST.
    HWND createDropDownList(HWND parent, int id, int x, int y, int width, int height,
                            DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // CB_ADDSTRING: the new index, or CB_ERR.
    int addItem(const std::string& text);
    // CB_GETCURSEL: the index, or CB_ERR (-1) when nothing is selected.
    int getSelection();
    int setSelection(int index);
    std::string getClassName() override;
};

}  // namespace orva3::windows
