// msctls_updown32: a position within a range, optionally shown in a buddy
// window as decimal text (UDS_SETBUDDYINT). A click asks the parent first
// (UDN_DELTAPOS, non-zero refuses), then moves and reports WM_VSCROLL (or
// WM_HSCROLL with UDS_HORZ).
#include <algorithm>
#include <cstdlib>
#include <win32/comctl.h>

#include "../user/Controls.h"
#include "../user/WindowManager.h"

namespace win32::user {

namespace {

// The bounds are kept as the caller gave them, reversed or not, since their order decides which
// way the arrows count. Code that needs an ordered pair goes through lowOf and highOf.
struct UpDownState : ControlState {
    int lower = 100;  // the control's own default: a reversed range
    int upper = 0;
    int position = 0;
    HWND buddy = nullptr;
    int base = 10;
};

int lowOf(const UpDownState& s) { return std::min(s.lower, s.upper); }
int highOf(const UpDownState& s) { return std::max(s.lower, s.upper); }

void showInBuddy(HWND hwnd, const UpDownState& s) {
    if (!s.buddy || !(styleOf(hwnd) & UDS_SETBUDDYINT)) return;
    // Widened before negating, because the lowest int has no positive counterpart in an int. The
    // sign stays off until the commas are in; otherwise -123 would come out as "-,123".
    std::string digits = std::to_string(s.position < 0 ? -static_cast<long long>(s.position) : s.position);
    // Works from the right, so a comma already inserted never shifts a place still to be visited:
    // 1234567 has seven digits, takes a comma at 4, then at 1, and reads 1,234,567.
    if (!(styleOf(hwnd) & UDS_NOTHOUSANDS) && s.base == 10)
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    if (s.position < 0) digits.insert(0, "-");
    SetWindowTextA(s.buddy, digits.c_str());
}

// The position read back from the buddy's text; false when it holds no number.
bool readBuddy(const UpDownState& s, int& out) {
    // On each false return out is left untouched, so callers must test the result before using it.
    if (!s.buddy) return false;
    char text[64];
    GetWindowTextA(s.buddy, text, sizeof text);
    std::string digits;
    // Drops the commas that showInBuddy puts in, so "1,234" reads back as 1234. They are dropped
    // wherever they stand, not only between groups of three.
    for (const char* p = text; *p; ++p)
        if (*p != ',') digits += *p;
    if (digits.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, s.base);
    // strtol stops at the first character it cannot use. Anything left over means the text as a
    // whole is no number, so "12x" and a lone "-" both fail.
    if (*end) return false;
    out = static_cast<int>(v);
    return true;
}

// With an alignment style the control takes its place beside its buddy,
// as tall as the buddy, and the buddy gives up that width. A control made
// with no width (callers pass a zero rectangle) takes the arrows' usual one.
void alignToBuddy(HWND hwnd, HWND buddy) {
    constexpr int arrowsWidth = 16;
    RECT own{}, other{};
    if (!GetWindowRect(hwnd, &own) || !GetWindowRect(buddy, &other)) return;
    HWND parent = GetParent(buddy);
    POINT topLeft{other.left, other.top};
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child relative to its
    // parent's client area.
    if (parent) ScreenToClient(parent, &topLeft);
    const int width = own.right > own.left ? own.right - own.left : arrowsWidth;
    // A buddy narrower than the arrows ends with width 0, not a negative one. For a buddy 100 wide
    // at x = 10 and a control made without width, the control gets 16 and the buddy 84; aligned
    // right, the control then starts at 94.
    const int buddyWidth = std::max(0, static_cast<int>(other.right - other.left) - width);
    const int height = other.bottom - other.top;
    // Left wins when both alignment styles are set.
    if (styleOf(hwnd) & UDS_ALIGNLEFT) {
        MoveWindow(hwnd, topLeft.x, topLeft.y, width, height, TRUE);
        MoveWindow(buddy, topLeft.x + width, topLeft.y, buddyWidth, height, TRUE);
    } else {
        MoveWindow(buddy, topLeft.x, topLeft.y, buddyWidth, height, TRUE);
        MoveWindow(hwnd, topLeft.x + buddyWidth, topLeft.y, width, height, TRUE);
    }
}

}  // namespace

LRESULT CALLBACK upDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto s = state<UpDownState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // The buddy is the window just before this one in the sibling order, so it has to exist
        // before the up-down control is created.
        if (styleOf(hwnd) & UDS_AUTOBUDDY) s->buddy = GetWindow(hwnd, GW_HWNDPREV);
        return 0;
    case UDM_SETRANGE:
        // The upper bound travels in the low word and the lower in the high word. The casts to
        // short keep the sign: a word of 0xFFF6 means -10, not 65526.
        s->upper = static_cast<short>(LOWORD(lParam));
        s->lower = static_cast<short>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE: return MAKELRESULT(s->upper, s->lower);
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(static_cast<INT_PTR>(wParam));
        s->upper = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
        if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = s->position;
        // UDM_SETPOS carries a signed 16-bit position in the low word; UDM_SETPOS32 uses the whole
        // value.
        int wanted = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
        // std::clamp needs its bounds in order, hence lowOf and highOf. With the default range of
        // 100 to 0, a wanted 150 is stored as 100.
        s->position = std::clamp(wanted, lowOf(*s), highOf(*s));
        showInBuddy(hwnd, *s);
        viewChanged(hwnd);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        int pos = s->position;
        bool error = false;
        // With UDS_SETBUDDYINT the buddy's text outranks the stored position, so a number typed by
        // the user is taken over here. Text that is no number or lies out of range leaves the
        // position alone and raises the error flag: with range 0 to 100 and "150" typed, the
        // caller gets the old position and an error.
        if (s->buddy && (styleOf(hwnd) & UDS_SETBUDDYINT)) {
            int read;
            if (readBuddy(*s, read) && read >= lowOf(*s) && read <= highOf(*s)) {
                s->position = pos = read;
            } else {
                error = true;
            }
        }
        if (message == UDM_GETPOS32) {
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return pos;
        }
        // The older message has no pointer for the error, so the high word carries it and the
        // position is cut to the low 16 bits.
        return MAKELRESULT(pos, error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        s->buddy = reinterpret_cast<HWND>(wParam);
        if (s->buddy && (styleOf(hwnd) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) alignToBuddy(hwnd, s->buddy);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
        int old = s->base;
        // A refused base answers 0, which no accepted base can be, so callers can tell it from the
        // previous base.
        if (wParam != 10 && wParam != 16) return 0;
        s->base = static_cast<int>(wParam);
        return old;
    }
    case UDM_GETBASE: return s->base;
    case UDM_SETACCEL: return TRUE;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void userClickUpDown(HWND updown, int delta) {
    auto s = state<UpDownState>(updown);
    if (!s || !IsWindowEnabled(updown)) return;
    int current = s->position;
    int read;
    // A typed number counts as the starting point even when it is out of range, because the result
    // is brought into range below: with 0 to 100 and "250" typed, one step up gives 251 and ends
    // at 100, or at 0 with UDS_WRAP.
    if ((styleOf(updown) & UDS_SETBUDDYINT) && readBuddy(*s, read)) current = read;
    // The arrows move toward the upper bound, even for a reversed range.
    if (s->upper < s->lower) delta = -delta;
    NMUPDOWN nm{};
    nm.iPos = current;
    nm.iDelta = delta;
    if (notifyParent(updown, &nm.hdr, UDN_DELTAPOS)) return;
    // Uses nm.iDelta and not delta, so a parent that rewrites the step while handling UDN_DELTAPOS
    // gets its own step. The sum is made in 64 bits and cannot overflow.
    long long next = static_cast<long long>(current) + nm.iDelta;
    int lo = lowOf(*s), hi = highOf(*s);
    // At most one of these two corrections applies, since the first leaves next on a bound. In a
    // range of 0 to 100, a step up from 100 gives 101, which becomes 0 with UDS_WRAP and 100
    // without.
    if (next < lo) next = (styleOf(updown) & UDS_WRAP) ? hi : lo;
    if (next > hi) next = (styleOf(updown) & UDS_WRAP) ? lo : hi;
    // Position and buddy are updated before the parent is told, so a handler of the scroll message
    // that asks for the position gets the new one.
    s->position = static_cast<int>(next);
    showInBuddy(updown, *s);
    viewChanged(updown);
    HWND parent = parentOf(updown);
    UINT scroll = (styleOf(updown) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (parent) {
        // The scroll message has only the high word for the position, so a parent using a wider
        // range has to ask with UDM_GETPOS32. The control's handle in lParam sets it apart from a
        // window's own scroll bar.
        SendMessageA(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, s->position), reinterpret_cast<LPARAM>(updown));
        SendMessageA(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, s->position), reinterpret_cast<LPARAM>(updown));
    }
}

// Finds the up-down control aligned to a single-line edit by searching the edit's siblings, since
// the link is stored only on the up-down's side. Answers null when there is none.
HWND spinArrowsOf(HWND edit) {
    if (!edit || !classIs(edit, "EDIT") || (styleOf(edit) & ES_MULTILINE)) return nullptr;
    for (HWND sibling : childrenOf(parentOf(edit))) {
        if (!classIs(sibling, UPDOWN_CLASSA) || !(styleOf(sibling) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) continue;
        // The checked cast gives null for a sibling whose state is missing or of another type, and
        // that sibling is passed over.
        auto s = std::dynamic_pointer_cast<UpDownState>(controlStateOf(sibling));
        if (s && s->buddy == edit) return sibling;
    }
    return nullptr;
}

}  // namespace win32::user
