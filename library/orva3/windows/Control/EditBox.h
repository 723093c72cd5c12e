#pragma once
// Edit control ("EDIT"): single-line, password or multi-line, as the style
// says. Its notifications reach the parent as WM_COMMAND.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class EditBox : public Control {
public:
    EditBox();
    ~EditBox() override;
    // style -1: ES_AUTOHSCROLL; base -1: WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP.
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    HWND createPassword(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                        DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    HWND createMultiLine(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                         DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);

    int getSelectionStart();
    int getSelectionEnd();
    void setNumber(int number);
    int getNumber();
    // EM_SETREADONLY: the text stays selectable and scrollable, not editable.
    LRESULT setReadOnly(bool flag);
    // EM_SETSEL; an end of -1 stands for the start, so (0, -1) puts the
    // caret at the start with nothing selected.
    LRESULT setSel(int start, int end);

    // Enter in the box presses the button: a field that has a button of
    // its own (an address and 遮断) acts as a person typing into it
    // expects, not as the dialog's default. Null: Enter is the dialog's.
    void setEnterButton(HWND button);

    std::string getClassName() override;
    int notifyCommand(WORD id, WORD code, HWND sender) override;
    // With an Enter button: Enter is the box's own (WM_GETDLGCODE), its
    // key presses the button and its character types nothing.
    int processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int processKeyDown(WPARAM key, LPARAM keyData) override;
    int processChar(WPARAM code, LPARAM keyData) override;

    virtual int notifyChange(WORD id, WORD code, HWND sender);
    virtual int notifyUpdate(WORD id, WORD code, HWND sender);
    virtual int notifyHScroll(WORD id, WORD code, HWND sender);
    virtual int notifyVScroll(WORD id, WORD code, HWND sender);
    virtual int notifyGotFocus(WORD id, WORD code, HWND sender);
    virtual int notifyLostFocus(WORD id, WORD code, HWND sender);

private:
    HWND enterButton = nullptr;
};

}  // namespace orva3::windows
