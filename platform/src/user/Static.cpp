// STATIC: text, icon or bitmap; with SS_NOTIFY it reports clicks.
#include "Controls.h"
#include "WindowManager.h"

namespace win32::user {

namespace {
// One handle serves both message pairs, so an icon set by STM_SETICON is also what STM_GETIMAGE
// answers.
struct StaticState : ControlState {
    HANDLE image = nullptr;
};
}  // namespace

LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONUP:
        if (styleOf(hwnd) & SS_NOTIFY) notifyParentCommand(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (styleOf(hwnd) & SS_NOTIFY) notifyParentCommand(hwnd, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        // EnableWindow sends this after it has changed the style, so a parent that asks
        // IsWindowEnabled from the notification gets the new state.
        if (styleOf(hwnd) & SS_NOTIFY) notifyParentCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        auto s = state<StaticState>(hwnd);
        if (!s) return 0;
        HANDLE old = s->image;
        // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam; the image type that
        // comes with STM_SETIMAGE is not looked at.
        s->image = message == STM_SETICON ? reinterpret_cast<HANDLE>(wParam) : reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        viewChanged(hwnd);
        // The former handle goes back to the sender and is not deleted here, so freeing it is left
        // to whoever set it.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        auto s = state<StaticState>(hwnd);
        return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    case WM_PAINT: paintControl(hwnd, WM_CTLCOLORSTATIC); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace win32::user
