/*
 * Wraps window calls so that callers get typed values: the window slots are read and written as
 * LONG_PTR, and the casts to procedures, instances and window handles stay here. The class keeps
 * no state.
 */
#include "orva3/windows/Procedure/UtilityWindow.h"

namespace orva3 {

BOOL UtilityWindow::centerWindow(HWND window) {
    RECT desktop{};
    RECT own{};
    // The desktop rectangle starts at 0,0, so its right and bottom serve below as the desktop's
    // width and height.
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // C++ division truncates toward zero, as the placement wants for a
    // window larger than the desktop.
    const int x = (desktop.right - width) / 2;
    const int y = (desktop.bottom - height) / 2;
    return SetWindowPos(window, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
}

WNDPROC UtilityWindow::getWindowProcedure(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWL_WNDPROC));
}

WNDPROC UtilityWindow::setWindowProcedure(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

LONG_PTR UtilityWindow::getUserData(HWND window) { return GetWindowLongPtrA(window, GWL_USERDATA); }

// Answers the value that was there before, so 0 may simply mean that the word had not been set
// yet.
LONG_PTR UtilityWindow::setUserData(HWND window, LONG_PTR value) {
    return SetWindowLongPtrA(window, GWL_USERDATA, value);
}

HINSTANCE UtilityWindow::getInstance(HWND window) {
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWL_HINSTANCE));
}

// For a top-level window this slot holds the owner, not a parent.
HWND UtilityWindow::getParentWindow(HWND window) {
    return reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWL_HWNDPARENT));
}

BOOL UtilityWindow::getClientRect(HWND window, RECT* rect) { return GetClientRect(window, rect); }

}  // namespace orva3
