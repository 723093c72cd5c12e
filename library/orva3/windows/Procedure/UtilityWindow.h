#pragma once
// Small window functions the toolkit and its users share.
#include <win32/user.h>

namespace orva3 {

class UtilityWindow {
public:
    // Centres the window on the desktop, keeping its size; brings it to the
    // top and shows it. Halves are truncated toward zero.
    static BOOL centerWindow(HWND window);
    static WNDPROC getWindowProcedure(HWND window);
    // Answers the previous procedure.
    static WNDPROC setWindowProcedure(HWND window, WNDPROC procedure);
    // The toolkit keeps the owning object in the user-data word.
    static LONG_PTR getUserData(HWND window);
    static LONG_PTR setUserData(HWND window, LONG_PTR value);
    static HINSTANCE getInstance(HWND window);
    static HWND getParentWindow(HWND window);
    static BOOL getClientRect(HWND window, RECT* rect);
};

}  // namespace orva3
