// msctls_progress32: a position within a range, advanced by a step.
#include <algorithm>
#include <win32/comctl.h>

#include "../user/Controls.h"
#include "../user/WindowManager.h"

namespace win32::user {

namespace {
// Keeps a progress bar's range, position and step as the window's control state and changes them
// by message. Each change of position goes through a clamp to the range and then through the moved
// lambda, which redraws only when the value differs. Messages that change a value answer with the
// old one.
struct ProgressState : ControlState {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;
};
}  // namespace

LRESULT CALLBACK progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<ProgressState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    // Must be called after s->position has been written, because it compares the old value with
    // the stored one. It hands old back so that a case can return it directly.
    auto moved = [&](int old) {
        if (old != s->position) {
            InvalidateRect(hwnd, nullptr, FALSE);
            viewChanged(hwnd);
        }
        return old;
    };
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(s->low, s->high);
        if (message == PBM_SETRANGE) {
            s->low = LOWORD(lParam);
            s->high = HIWORD(lParam);
        } else {
            s->low = static_cast<int>(static_cast<INT_PTR>(wParam));
            s->high = static_cast<int>(lParam);
        }
        int before = s->position;
        // The min and max let the limits arrive in either order, since std::clamp needs the
        // smaller one first.
        s->position = std::clamp(s->position, std::min(s->low, s->high), std::max(s->low, s->high));
        moved(before);
        return old;
    }
    case PBM_GETRANGE: {
        if (lParam) {
            auto* r = reinterpret_cast<PBRANGE*>(lParam);
            r->iLow = s->low;
            r->iHigh = s->high;
        }
        return wParam ? s->low : s->high;
    }
    case PBM_SETPOS: {
        int old = s->position;
        s->position = std::clamp(static_cast<int>(static_cast<INT_PTR>(wParam)), s->low, s->high);
        return moved(old);
    }
    case PBM_DELTAPOS: {
        int old = s->position;
        s->position = std::clamp(s->position + static_cast<int>(static_cast<INT_PTR>(wParam)), s->low, s->high);
        return moved(old);
    }
    case PBM_SETSTEP: {
        int old = s->step;
        s->step = static_cast<int>(static_cast<INT_PTR>(wParam));
        return old;
    }
    case PBM_STEPIT: {
        // Passing the end starts again from the beginning.
        int old = s->position;
        int next = s->position + s->step;
        // With range 0 to 100 and step 10, position 95 gives 105 and wraps to 0 + 5 = 5. A step of
        // 250 from 0 still gives 150 after wrapping, so the clamp below brings it to 100.
        if (next > s->high) next = s->low + (next - s->high);
        if (next < s->low) next = s->high - (s->low - next);
        s->position = std::clamp(next, s->low, s->high);
        return moved(old);
    }
    case PBM_GETPOS: return s->position;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace win32::user
