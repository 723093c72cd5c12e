#pragma once
// What the account, password and failure-rule dialogs share: the system's
// dialog colours for their texts, the close box as Cancel, and operations on
// their own window.
#include <string>

#include "orva3/windows/Dialog/Dialog.h"

class RecordDialog : public orva3::windows::Dialog {
public:
    RecordDialog(HINSTANCE instance, const std::string& templateName);
    ~RecordDialog() override;

    // 0: the captions keep the dialog's colours.
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    // The close box ends the dialog with 0, as Cancel does.
    int processClose(HWND window) override;

    bool setWindowText(const std::string& text);
    void setIcon(WPARAM kind, HICON icon);
    // A message box owned by the dialog; the button pressed.
    int messageBox(const std::string& text, const std::string& caption, UINT type);
};
