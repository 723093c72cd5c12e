// The default window procedure and procedure chaining.
#include <cstring>
#include <win32/gdi.h>

#include "View.h"
#include "WindowManager.h"

using namespace win32::user;

namespace win32::user {

// Messages that a window's procedure leaves alone get their standard answers here, and controls
// share the helpers for text, painting and running code on the window's thread. Handlers that
// change a window look up its record under the window manager's mutex, modify it, release the lock
// and then call viewChanged. A handle without a record yields an empty or zero result.
// runOnWindowThread and DefWindowProcA form a pair: one sends a pointer to a function, the other
// calls it.
LRESULT copyText(const std::string& text, WPARAM size, LPARAM buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    // The size includes the terminator: "hello" with size 4 stores "hel" and a zero byte, and
    // returns 3.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Reads the record directly instead of sending WM_GETTEXT. A missing window and an empty text look
// the same to the caller.
std::string rawText(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->text : std::string();
}

// Changes the text without sending WM_SETTEXT, so it can be used while that message is being
// handled.
void setRawText(HWND hwnd, const std::string& text) {
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return;
        w->text = text;
        invalidateLocked(*w);
    }
    viewChanged(hwnd);
}

void paintControl(HWND hwnd, UINT ctlColorMessage) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    bool field = ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX;
    // Defaults go in before the parent is asked, so that colours the parent sets on the device
    // context win and are the ones read back below.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    HWND parent = parentOf(hwnd);
    LRESULT brush = parent ? SendMessageA(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(hwnd))
                           : 0;
    // No parent, or a parent that returns no brush, leads to the default brush for this kind of
    // control.
    if (!brush) brush = DefWindowProcA(hwnd, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    {
        std::lock_guard lock(mutex());
        // The record is looked up only now, because the parent's handler ran without the lock and
        // may have destroyed the window.
        auto w = findLocked(hwnd);
        if (w) {
            w->painted = true;
            w->paintText = GetTextColor(dc);
            w->paintBack = GetBkColor(dc);
            w->paintBrush = reinterpret_cast<HBRUSH>(brush);
        }
    }
    EndPaint(hwnd, &ps);
    viewChanged(hwnd);
}

// These are the Shift-JIS lead byte ranges: 0x83 starts a two-byte character, while 0xB1 stands
// alone as a half-width katakana.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace win32::user

void win32::user::runOnWindowThread(HWND hwnd, const std::function<void()>& action) {
    if (isOwnThread(hwnd)) {
        action();
        return;
    }
    // Passing the address of the caller's function works because a send returns only after the
    // message is handled; a posted message could outlive it.
    SendMessageA(hwnd, runOnWindowThreadMessage, reinterpret_cast<WPARAM>(&action), 0);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case win32::user::runOnWindowThreadMessage:
        // The thread check keeps the function from running anywhere but on the window's own
        // thread.
        if (wParam && isOwnThread(hwnd)) (*reinterpret_cast<const std::function<void()>*>(wParam))();
        return 0;
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
        {
            std::lock_guard lock(win32::user::mutex());
            auto w = findLocked(hwnd);
            if (!w) return FALSE;
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null pointer clears the text.
            w->text = text ? text : "";
            invalidateLocked(*w);
        }
        viewChanged(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::string text;
        {
            std::lock_guard lock(win32::user::mutex());
            auto w = findLocked(hwnd);
            if (!w) return 0;
            text = w->text;
        }
        // The copy into the caller's buffer is made from a local string, after the lock is
        // released.
        return copyText(text, wParam, lParam);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(win32::user::mutex());
        auto w = findLocked(hwnd);
        // Counts bytes without the terminator, so a buffer for WM_GETTEXT needs one more.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The begin and end pair marks the window as painted; without it WM_PAINT would keep
        // coming back.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: {
        {
            std::lock_guard lock(win32::user::mutex());
            auto w = findLocked(hwnd);
            if (!w) return 0;
            w->font = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is the redraw flag; viewChanged is called either way.
            if (LOWORD(lParam)) invalidateLocked(*w);
        }
        viewChanged(hwnd);
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard lock(win32::user::mutex());
        auto w = findLocked(hwnd);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_SETICON: {
        HICON old;
        {
            std::lock_guard lock(win32::user::mutex());
            auto w = findLocked(hwnd);
            if (!w) return 0;
            // Any wParam other than ICON_BIG selects the small icon. The previous handle is
            // returned and not destroyed here.
            HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
            old = slot;
            slot = reinterpret_cast<HICON>(lParam);
        }
        viewChanged(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
        std::lock_guard lock(win32::user::mutex());
        auto w = findLocked(hwnd);
        if (!w) return 0;
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits are reserved for the system: 0xF063 is masked to 0xF060, which is
        // SC_CLOSE.
        switch (wParam & 0xFFF0) {
        // Sent as a message, not a direct destroy, so that the window's own procedure can still
        // decline to close.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_CONTEXTMENU: {
        // A child passes the request up to its parent.
        HWND parent = parentOf(hwnd);
        // If the parent does not handle it either, the request climbs another level, until a
        // window without a parent returns 0.
        if (parent) return SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default: return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, message, wParam, lParam);
}
