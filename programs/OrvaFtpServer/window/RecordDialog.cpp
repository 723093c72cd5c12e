/*
 * Carries out the shared dialog operations on the dialog's own window handle, so they need the
 * dialog to be open.
 */
#include "RecordDialog.h"

RecordDialog::RecordDialog(HINSTANCE instance, const std::string& templateName)
{
    this->instance = instance;
    this->templateName = templateName;
}

RecordDialog::~RecordDialog() {}

HBRUSH RecordDialog::processCtlColorStatic(HWND, HDC)
{
    return nullptr;
}

int RecordDialog::processClose(HWND)
{
    // EndDialog only marks the dialog as ending; the window goes after its procedure returns, so
    // returning 1 here still works.
    EndDialog(window, 0);
    return 1;
}

bool RecordDialog::setWindowText(const std::string& text)
{
    return SetWindowTextA(window, text.c_str()) != FALSE;
}

void RecordDialog::setIcon(WPARAM kind, HICON icon)
{
    SendMessageA(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
}

int RecordDialog::messageBox(const std::string& text, const std::string& caption, UINT type)
{
    return MessageBoxA(window, text.c_str(), caption.c_str(), type);
}
