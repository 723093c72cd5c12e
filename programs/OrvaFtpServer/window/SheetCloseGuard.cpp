#include "SheetCloseGuard.h"

SheetCloseGuard::SheetCloseGuard() : sheet(nullptr), previous(nullptr), sessionEnding(false) {}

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

namespace {

// Posts WM_CLOSE to every window the sheet owns, directly or through another
// (a dialog opened from a dialog).
void closeOwnedWindows(HWND sheet)
{
    EnumWindows(
        [](HWND window, LPARAM sheet) -> BOOL {
            for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
                if (owner == reinterpret_cast<HWND>(sheet)) {
                    PostMessageA(window, WM_CLOSE, 0, 0);
                    break;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(sheet));
}

}  // namespace

LRESULT CALLBACK SheetCloseGuard::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* guard = reinterpret_cast<SheetCloseGuard*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (guard == nullptr || guard->sheet != window) return DefWindowProcA(window, message, wParam, lParam);
    const WNDPROC previous = guard->previous;
    if (message == WM_DESTROY) {
        guard->detach();
    } else if (message == WM_ENDSESSION && wParam) {
        // The session ends (a stop signal on Linux): the sheet closes as
        // Cancel closes it, without the question. A dialog open over it runs
        // a loop of its own, which must end first: it is closed as its close
        // box closes it.
        guard->sessionEnding = true;
        closeOwnedWindows(window);
        PostMessageA(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return 0;
    } else if (!guard->sessionEnding && guard->isCloseRequest(message, wParam, lParam) && guard->question &&
               !guard->question()) {
        return 0;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
