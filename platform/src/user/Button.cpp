// BUTTON: push buttons, check boxes, radio buttons and group boxes. A click
// (a mouse press and release, BM_CLICK, or the space key) updates automatic
// check states and reports BN_CLICKED to the parent.
#include <algorithm>

#include "Controls.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// pushed is true between a press and its release, or as BM_SETSTATE sets it. The image is only
// stored and handed back; this code does not free it.
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so callers compare it with ==
// and never test single bits.
DWORD typeOf(HWND hwnd) { return styleOf(hwnd) & BS_TYPEMASK; }

// The auto radio buttons of the button's group: siblings from the nearest
// WS_GROUP at or before it up to the next WS_GROUP.
std::vector<HWND> radioGroup(HWND hwnd) {
    auto siblings = childrenOf(parentOf(hwnd));
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return {hwnd};
    auto first = it;
    while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP)) --first;
    // Starts one past the button, so that its own WS_GROUP does not end the group. With siblings A
    // (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A and stops before D, giving
    // A, B and C.
    auto last = it + 1;
    while (last != siblings.end() && !(styleOf(*last) & WS_GROUP)) ++last;
    std::vector<HWND> group;
    for (auto p = first; p != last; ++p)
        if (classIs(*p, "BUTTON") && (styleOf(*p) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) group.push_back(*p);
    return group;
}

// Check states are read and set with messages rather than in the state directly, so a subclassed
// procedure sees them. The state changes before BN_CLICKED goes out, so a parent that asks in its
// handler gets the new one.
void click(HWND hwnd) {
    switch (typeOf(hwnd)) {
    case BS_AUTOCHECKBOX: {
        UINT c = static_cast<UINT>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        SendMessageA(hwnd, BM_SETCHECK, c == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    }
    case BS_AUTO3STATE: {
        UINT c = static_cast<UINT>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
        // The cycle is unchecked, checked, indeterminate, then unchecked again.
        SendMessageA(hwnd, BM_SETCHECK, c == BST_UNCHECKED ? BST_CHECKED : c == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED, 0);
        break;
    }
    case BS_AUTORADIOBUTTON:
        for (HWND other : radioGroup(hwnd))
            if (other != hwnd) SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        break;
    default: break;
    }
    // The messages above can run program code that destroys the button.
    if (IsWindow(hwnd)) notifyParentCommand(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd)) return 0;
        auto s = state<ButtonState>(hwnd);
        if (s) s->pushed = true;
        return 0;
    }
    case WM_LBUTTONUP: {
        auto s = state<ButtonState>(hwnd);
        // A release without a press before it is no click.
        if (!s || !s->pushed) return 0;
        // Cleared before the click is reported, and also when the button was disabled in the
        // meantime, so it cannot stay pushed.
        s->pushed = false;
        if (IsWindowEnabled(hwnd) && typeOf(hwnd) != BS_GROUPBOX) click(hwnd);
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_SPACE && IsWindowEnabled(hwnd) && typeOf(hwnd) != BS_GROUPBOX) click(hwnd);
        return 0;
    case BM_CLICK:
        // Goes through the procedure chain as a real press would.
        if (!IsWindowEnabled(hwnd)) return 0;
        SendMessageA(hwnd, WM_LBUTTONDOWN, 0, 0);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_GETCHECK: {
        DWORD t = typeOf(hwnd);
        // These types hold no check state: they read as unchecked, and BM_SETCHECK ignores them.
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX) return BST_UNCHECKED;
        auto s = state<ButtonState>(hwnd);
        return s ? s->check : 0;
    }
    case BM_SETCHECK: {
        DWORD t = typeOf(hwnd);
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX) return 0;
        auto s = state<ButtonState>(hwnd);
        if (!s) return 0;
        UINT value = static_cast<UINT>(wParam);
        // Only three-state boxes hold the indeterminate state.
        if (value == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) value = BST_CHECKED;
        if (value > BST_INDETERMINATE) value = BST_CHECKED;
        // Only a real change repaints the button and tells the view.
        if (s->check != value) {
            s->check = value;
            InvalidateRect(hwnd, nullptr, FALSE);
            viewChanged(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE: {
        auto s = state<ButtonState>(hwnd);
        if (!s) return 0;
        // The check value fills the low two bits and the flags lie above it: checked, pushed and
        // focused gives 1 | 4 | 8 = 13.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: {
        auto s = state<ButtonState>(hwnd);
        if (s) s->pushed = wParam != 0;
        return 0;
    }
    case BM_SETSTYLE:
        // Value and mask are both limited to the low 16 bits, where the BS_ styles lie; window
        // styles such as WS_GROUP are above them.
        setStyleBits(hwnd, static_cast<DWORD>(wParam) & 0xFFFF, 0xFFFF);
        return 0;
    case BM_SETIMAGE: {
        auto s = state<ButtonState>(hwnd);
        if (!s) return 0;
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(lParam);
        viewChanged(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
        auto s = state<ButtonState>(hwnd);
        return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    case WM_PAINT: {
        DWORD t = typeOf(hwnd);
        paintControl(hwnd, (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
        return 0;
    }
    case WM_GETDLGCODE: {
        DWORD t = typeOf(hwnd);
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace win32::user
