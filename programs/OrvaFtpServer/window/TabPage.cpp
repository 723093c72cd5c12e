#include "TabPage.h"

namespace {

const char* const CLASS_NAME = "OrvaTabPage";

LRESULT CALLBACK pageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // What the controls tell their parent is the dialog's to hear, as it
    // was when they stood in the dialog itself.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return SendMessageA(GetParent(page), message, wParam, lParam);
    default:
        return DefWindowProcA(page, message, wParam, lParam);
    }
}

}  // namespace

HWND TabPage::create(HWND dialog, int top, int bottom)
{
    static const bool registered = [] {
        WNDCLASSA kind{};
        kind.lpfnWndProc = pageProcedure;
        kind.lpszClassName = CLASS_NAME;
        kind.hbrBackground = nullptr;  // the dialog's ground shows through
        return RegisterClassA(&kind) != 0;
    }();
    if (!registered) return nullptr;
    RECT area{};
    GetClientRect(dialog, &area);
    return CreateWindowExA(WS_EX_CONTROLPARENT, CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 0, top, area.right - area.left,
                           bottom - top, dialog, nullptr, nullptr, nullptr);
}
