#include "SheetCloseGuard.h"

SheetCloseGuard::SheetCloseGuard() : sheet(nullptr), previous(nullptr) {}

SheetCloseGuard::~SheetCloseGuard()
{
    detach();
}

void SheetCloseGuard::attach(HWND window, Question ask)
{
    detach();
    if (window == nullptr) return;
    sheet = window;
    question = std::move(ask);
    // The sheet's own procedure leaves its user-data word alone.
    SetWindowLongPtrA(sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetCloseGuard::procedure)));
}

void SheetCloseGuard::detach()
{
    if (sheet == nullptr) return;
    if (IsWindow(sheet)) {
        SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowLongPtrA(sheet, GWLP_USERDATA, 0);
    }
    sheet = nullptr;
    previous = nullptr;
}

bool SheetCloseGuard::isCloseRequest(UINT message, WPARAM wParam, LPARAM lParam) const
{
    switch (message) {
    case WM_CLOSE:
        return true;
    case WM_COMMAND: {
        // A page's control that carries the value of IDCANCEL talks to its
        // page, never to the sheet: only the sheet's button or no control.
        const HWND from = reinterpret_cast<HWND>(lParam);
        return LOWORD(wParam) == IDCANCEL && (from == nullptr || from == GetDlgItem(sheet, IDCANCEL));
    }
    case PSM_PRESSBUTTON:
        return wParam == PSBTN_CANCEL;
    default:
        return false;
    }
}

LRESULT CALLBACK SheetCloseGuard::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* guard = reinterpret_cast<SheetCloseGuard*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (guard == nullptr || guard->sheet != window) return DefWindowProcA(window, message, wParam, lParam);
    const WNDPROC previous = guard->previous;
    if (message == WM_DESTROY) guard->detach();
    else if (guard->isCloseRequest(message, wParam, lParam) && guard->question && !guard->question())
        return 0;
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
