// Creating and destroying windows, and the state every window has: text,
// style, position, visibility, enabling, the data slots and the focus.
#include <atomic>
#include <algorithm>
#include <cstring>

#include <win32/testing.h>
#include <win32/thread.h>

#include "../gdi/GdiObjects.h"
#include "CrossProcess.h"
#include "View.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// Headless has a screen of its own size; a view with a display reports the
// real one.
struct ScreenSize {
    // These values stay when the view reports no size, or one with a side of zero or less.
    LONG width = 1280;
    LONG height = 1024;
};

// Asked once and then kept, so the desktop window's rectangle and GetSystemMetrics agree for the
// life of the process, even if the display changes size.
ScreenSize screen() {
    static const ScreenSize size = [] {
        ScreenSize s;
        LONG w = 0, h = 0;
        if (view().screenSize(w, h) && w > 0 && h > 0) s = ScreenSize{w, h};
        return s;
    }();
    return size;
}

// The counter has no protection of its own, so the caller must hold mutex(). The first handle is
// 0x10004, the next 0x10008.
HWND newHandleLocked() {
    // Handles are never reused, so a stale handle stays invalid for good.
    static std::uintptr_t next = 0x10000;
    next += 4;
    return reinterpret_cast<HWND>(next);
}

// The first call builds the window and takes the lock to do so; later calls just return the
// handle. The first call must therefore not come from code that already holds the lock. The
// desktop gets no queue, so no thread owns it.
HWND desktopHandle() {
    static HWND desktop = [] {
        // Asked before the lock is taken, since it may call into the view.
        const ScreenSize size = screen();
        std::lock_guard lock(mutex());
        auto w = std::make_shared<Window>();
        w->handle = newHandleLocked();
        w->cls = std::make_shared<WindowClass>();
        w->cls->name = "#32769";
        w->style = WS_POPUP | WS_VISIBLE;
        w->rect = RECT{0, 0, size.width, size.height};
        // Not a top-level window of the table: it is their parent.
        insertUnlistedLocked(w);
        return w->handle;
    }();
    return desktop;
}

// A value below 0x10000 is a resource number and not a pointer; reading it as a string would
// crash, so it gives an empty text as null does.
std::string textOf(LPCSTR text) { return (text && !IS_INTRESOURCE(text)) ? std::string(text) : std::string(); }

// Climbs by parent and not by owner. When a parent is no longer in the table, the last window
// reached is the answer; null comes back only when hwnd itself is unknown.
HWND topLevelOfLocked(HWND hwnd) {
    auto w = findLocked(hwnd);
    while (w && w->parent) {
        auto p = findLocked(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->handle : nullptr;
}

void destroyTree(HWND hwnd);

}  // namespace

void viewChanged(HWND hwnd) { view().changed(hwnd); }

}  // namespace win32::user

using namespace win32::user;

namespace win32::user {
namespace {

// The caller sets destroying before it calls this. The order is what window procedures count on:
// WM_DESTROY reaches a window while its children still exist, WM_NCDESTROY after they are gone,
// and the handle stays valid until both have been handled. Messages are sent with the lock
// released, because the procedures call back into functions that take it.
void destroyTree(HWND hwnd) {
    // Owned top-level windows go first, as they would leave with their owner.
    std::vector<HWND> owned;
    {
        // The owned windows are collected first and destroyed after the lock is released:
        // DestroyWindow takes the lock itself and changes the list being walked.
        std::lock_guard lock(mutex());
        for (HWND h : topLevelLocked()) {
            auto o = findLocked(h);
            if (o && o->owner == hwnd && !o->destroying) owned.push_back(h);
        }
    }
    for (HWND h : owned) DestroyWindow(h);

    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(hwnd)) {
        auto c = find(child);
        // The parent's WM_DESTROY handler, or a sibling's, may already have destroyed this child;
        // childrenOf gave a copy of the list.
        if (!c) continue;
        {
            std::lock_guard lock(mutex());
            if (c->destroying) continue;
            // Set before the child's messages go out, so a DestroyWindow on it from a handler
            // returns at once instead of starting a second round.
            c->destroying = true;
        }
        destroyTree(child);
    }
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (w) {
            killTimersOfLocked(*w);
            if (w->queue) {
                // The queue holds bare handles, so a destroyed window has to be taken out, or
                // GetFocus and GetActiveWindow would go on answering it.
                if (w->queue->focus == hwnd) w->queue->focus = nullptr;
                if (w->queue->active == hwnd) w->queue->active = nullptr;
            }
        }
        removeWindowLocked(hwnd);
    }
    win32::gdi::forgetWindowDrawing(hwnd);
    // Told last and without the lock, when the handle is already out of the table; the view can no
    // longer read anything about the window.
    view().destroyed(hwnd);
}

}  // namespace
}  // namespace win32::user

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // A class given as a number instead of a name is not supported and fails like an unknown
    // class.
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    auto cls = findClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    // Makes the desktop window now, while the lock is free. SetWindowPos and SetParent ask for its
    // handle while they hold the lock.
    desktopHandle();
    auto queue = currentQueue();
    auto w = std::make_shared<Window>();
    {
        // The parent is checked and the window inserted under one lock, so the parent cannot
        // disappear between the two steps.
        std::lock_guard lock(mutex());
        if (parent) {
            auto p = findLocked(parent);
            if (!p) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        } else if (style & WS_CHILD) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        w->handle = newHandleLocked();
        w->cls = cls;
        w->style = style;
        w->exStyle = exStyle;
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child window the menu argument carries the control id, which GetDlgItem later
            // looks for.
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else if (parent) {
            // Without WS_CHILD the given window becomes the owner, raised to its top-level window:
            // a popup created with a dialog's button as parent is owned by the dialog and is
            // destroyed with it.
            w->owner = topLevelOfLocked(parent);
        }
        // CW_USEDEFAULT is the smallest int and must be replaced before the rectangle is computed,
        // or the sums below would be meaningless. Each argument is replaced on its own.
        if (x == CW_USEDEFAULT) x = 0;
        if (y == CW_USEDEFAULT) y = 0;
        if (width == CW_USEDEFAULT) width = 640;
        if (height == CW_USEDEFAULT) height = 480;
        w->rect = RECT{x, y, x + width, y + height};
        w->text = textOf(windowName);
        w->proc = cls->proc;
        w->instance = instance;
        w->queue = queue;
        // Extra bytes are kept as 8-byte slots, rounded up and zeroed: 12 bytes give (12 + 7) / 8
        // = 2 slots. A negative count is taken as 0 and gives none.
        w->extra.assign(static_cast<size_t>(std::max(cls->wndExtra, 0) + 7) / 8, 0);
        // Opens the DWLP_ slots in GetWindowLongPtrA and SetWindowLongPtrA for this window.
        w->dialog = equalsNoCase(cls->name, "#32770");
        insertWindowLocked(w);
    }
    HWND hwnd = w->handle;
    // Lives on this stack frame, so a window procedure may use the pointer only while it handles
    // the two creation messages. The position and size are the ones after the defaults were filled
    // in.
    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Zero refuses the window. It is then just taken out of the table, with no WM_DESTROY or
    // WM_NCDESTROY, so a procedure that refuses here has to release what it allocated itself.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        std::lock_guard lock(mutex());
        removeWindowLocked(hwnd);
        return nullptr;
    }
    // From here on a refusal goes through DestroyWindow, so the procedure does get its destroy
    // messages and can clean up in them.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    {
        std::lock_guard lock(mutex());
        // Looked up again, because the WM_CREATE handler may have destroyed the window; the caller
        // then gets null and not a dead handle.
        auto live = findLocked(hwnd);
        if (!live) return nullptr;
        if (live->style & WS_VISIBLE) invalidateLocked(*live);
    }
    viewChanged(hwnd);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = find(hwnd);
    if (!w || hwnd == desktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(mutex());
        // A window can be destroyed by its own thread alone, since its procedure has to run there.
        if (!w->queue || w->queue->threadId != currentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A call from inside the window's own WM_DESTROY handler ends here and reports success.
        if (w->destroying) return TRUE;
        w->destroying = true;
        // Cleared before the messages go out, so a handler sees a hidden window and UpdateWindow
        // no longer paints it.
        w->style &= ~WS_VISIBLE;
    }
    destroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    // An alias has no entry in this process's table, so the remote side has to answer for it; the
    // lookup below would call it dead.
    if (remote::isAlias(hwnd)) return remote::isWindow(hwnd);
    return find(hwnd) ? TRUE : FALSE;
}

// Starts at hwnd's parent, so a window is not its own child. Owners do not count, so an owned
// popup is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return TRUE;
        w = findLocked(w->parent);
    }
    return FALSE;
}

// Looks at the window's own style; a disabled parent does not make its children answer FALSE.
BOOL IsWindowEnabled(HWND hwnd) {
    auto w = find(hwnd);
    return (w && !(styleOf(hwnd) & WS_DISABLED)) ? TRUE : FALSE;
}

// The window and each of its ancestors need WS_VISIBLE: a button with the style inside a hidden
// dialog is not visible.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) return FALSE;
    for (auto p = w; p;) {
        if (!(p->style & WS_VISIBLE)) return FALSE;
        p = p->parent ? findLocked(p->parent) : nullptr;
    }
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    auto w = find(hwnd);
    std::lock_guard lock(mutex());
    return (w && w->minimized) ? TRUE : FALSE;
}

// Answers whether the window was disabled before, not whether the call worked.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing to change when the two agree: a disabled window (true) with enable FALSE
        // (!enable is true) leaves without a WM_ENABLE or a repaint.
        if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
        if (enable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        invalidateLocked(*w);
    }
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    viewChanged(hwnd);
    return wasDisabled ? TRUE : FALSE;
}

// Answers whether the window was visible before the call, so FALSE is normal for the first show.
BOOL ShowWindow(HWND hwnd, int command) {
    if (remote::isAlias(hwnd)) return remote::show(hwnd, command);
    bool wasVisible, nowVisible;
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        nowVisible = command != SW_HIDE;
        // Other commands, SW_SHOW and SW_HIDE among them, leave the minimized state as it was, so
        // a minimized window that is hidden and shown again stays minimized.
        if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE)
            w->minimized = true;
        else if (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED)
            w->minimized = false;
        if (nowVisible) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        if (nowVisible) invalidateLocked(*w);
    }
    // Sent just when the visibility really changed. The view is told in any case, since the
    // minimized state can change alone.
    if (wasVisible != nowVisible) SendMessageA(hwnd, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
    viewChanged(hwnd);
    return wasVisible ? TRUE : FALSE;
}

namespace win32::user {
// Records the state and nothing more: no message is sent and the view is not told.
void noteMinimized(HWND hwnd, bool minimized) {
    std::lock_guard lock(mutex());
    if (auto w = findLocked(hwnd)) w->minimized = minimized;
}
}  // namespace win32::user

BOOL UpdateWindow(HWND hwnd) {
    bool paint;
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return FALSE;
        // The paint has to run on the window's own thread. For another thread's window nothing is
        // sent, and the window stays invalid until its own thread paints it.
        paint = w->invalid && (w->style & WS_VISIBLE) && w->queue && w->queue->threadId == currentThreadId();
    }
    if (paint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle is not used: a window is either valid or invalid as a whole.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    std::lock_guard lock(mutex());
    if (!hwnd) {
        // The whole screen: every window of every thread.
        for (auto& w : allWindowsLocked()) invalidateLocked(*w);
        return TRUE;
    }
    auto w = findLocked(hwnd);
    if (!w) return FALSE;
    invalidateLocked(*w);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) return FALSE;
    validateLocked(*w);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    win32::gdi::startWindowDrawing(hwnd);
    RECT client{};
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return nullptr;
        // Validated before the drawing starts, so an InvalidateRect that arrives during the paint
        // still leads to another one.
        validateLocked(*w);
        client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    HDC dc = GetDC(hwnd);
    if (ps) {
        std::memset(ps, 0, sizeof(*ps));
        ps->hdc = dc;
        // The whole client area, since no smaller update region is tracked.
        ps->rcPaint = client;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps) ReleaseDC(hwnd, ps->hdc);
    // What the paint drew is shown by the view.
    if (win32::gdi::windowDrawingChanged(hwnd)) viewChanged(hwnd);
    return TRUE;
}

// Works in two locked steps with WM_WINDOWPOSCHANGING between them, sent without the lock. The
// handler may change the position and size in pos, and the second step takes what it left there.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (remote::isAlias(hwnd)) return remote::setPosition(hwnd, insertAfter, x, y, cx, cy, flags);
    WINDOWPOS pos{};
    RECT before{};
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w || hwnd == desktopHandle()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        before = w->rect;
        pos.hwnd = hwnd;
        pos.hwndInsertAfter = insertAfter;
        // With SWP_NOMOVE or SWP_NOSIZE the arguments are ignored and the present values filled
        // in, so the handler gets a complete rectangle and the second step needs no special case.
        pos.x = (flags & SWP_NOMOVE) ? before.left : x;
        pos.y = (flags & SWP_NOMOVE) ? before.top : y;
        pos.cx = (flags & SWP_NOSIZE) ? before.right - before.left : cx;
        pos.cy = (flags & SWP_NOSIZE) ? before.bottom - before.top : cy;
        pos.flags = flags;
    }
    SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool moved, sized, shown = false, hidden = false;
    {
        std::lock_guard lock(mutex());
        // Looked up again, as the handler may have destroyed the window.
        auto w = findLocked(hwnd);
        if (!w) return FALSE;
        w->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        // Compared with the rectangle before the call, so setting the same place and size again
        // sends no WM_MOVE or WM_SIZE and causes no repaint.
        moved = before.left != w->rect.left || before.top != w->rect.top;
        sized = (before.right - before.left) != pos.cx || (before.bottom - before.top) != pos.cy;
        if (!(flags & SWP_NOZORDER)) {
            // These two special values set or clear the topmost bit; any other insertAfter leaves
            // no trace in the window here.
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            else if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        }
        if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            shown = true;
        }
        if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            hidden = true;
        }
        if (moved || sized || shown) invalidateLocked(*w);
    }
    if (shown || hidden) SendMessageA(hwnd, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // The position is relative to the parent, as rect is. MAKELPARAM keeps the low 16 bits of each
    // value, so an x of -5 travels as 0xFFFB and the receiver has to read it as a signed short.
    if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
    if (sized) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos.cx, pos.cy));
    viewChanged(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // rect is relative to the parent, so the corner of each ancestor is added. A child at left 10
    // and top 20, 80 wide, in a dialog at (100, 50) gives left 110, right 190 and top 70.
    RECT r = w->rect;
    // No non-client frame: a parent's client area starts at its corner.
    for (auto p = w->parent ? findLocked(w->parent) : nullptr; p; p = p->parent ? findLocked(p->parent) : nullptr) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
    // The client area starts at the window's own corner, so adding the screen rectangle's corner
    // is the whole conversion.
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

HWND GetDesktopWindow() { return desktopHandle(); }

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return screen().width;
    case SM_CYSCREEN: return screen().height;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // The headless view counts as no monitor at all, though the screen size above is still
    // reported.
    case SM_CMONITORS: return &win32::user::view() == &win32::user::headlessView() ? 0 : 1;
    default: return 0;
    }
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window procedure, so a control or a subclass that handles WM_SETTEXT itself
    // decides on the text and on the result.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so a caller that ignores the result finds an empty string after a failure and
    // not old bytes.
    buffer[0] = 0;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    // The cast through LONG extends the sign: a style with WS_POPUP (0x80000000) comes back as a
    // negative value, so callers should cut it to DWORD before they compare.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    default: break;
    }
    // The dialog slots are tested before the extra bytes because their offsets overlap:
    // DWLP_MSGRESULT is 0, which would also be the first extra slot.
    if (index >= 0 && w->dialog) {
        if (index == DWLP_MSGRESULT) return w->msgResult;
        if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
        if (index == DWLP_USER) return w->dlgUser;
    }
    // The index is a byte offset and has to be a multiple of 8. With two slots 8 reads the second
    // one, while 4 and 16 are refused.
    if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size()) return w->extra[index / 8];
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Answers the former value. Since 0 may be a real former value, a result of 0 alone does not show
// a failure. The style cases leave the switch by break, because the view has to be told after the
// lock is released; the other cases return directly.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR old = 0;
    bool styleChanged = false;
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // A child keeps its parent here; moving it to another one is SetParent's work, which
            // also re-links the lists.
            if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            w->style = static_cast<DWORD>(value);
            styleChanged = true;
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            styleChanged = true;
            break;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            return old;
        default:
            if (index >= 0 && w->dialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER)) {
                // A null slot stands for DWLP_DLGPROC, which is kept as a function pointer and
                // needs its own casts.
                LONG_PTR* slot = index == DWLP_MSGRESULT ? &w->msgResult : index == DWLP_USER ? &w->dlgUser : nullptr;
                if (slot) {
                    old = *slot;
                    *slot = value;
                } else {
                    old = reinterpret_cast<LONG_PTR>(w->dlgProc);
                    w->dlgProc = reinterpret_cast<DLGPROC>(value);
                }
                return old;
            }
            if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size()) {
                old = w->extra[index / 8];
                w->extra[index / 8] = value;
                return old;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    if (styleChanged) viewChanged(hwnd);
    return old;
}

// Passes the full pointer-sized value on, so a pointer stored through the older name is not cut to
// 32 bits.
LONG_PTR GetWindowLongA(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

HWND GetParent(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND parent) {
    std::lock_guard lock(mutex());
    auto w = findLocked(child);
    if (!w || (parent && !findLocked(parent))) return nullptr;
    HWND old = w->parent;
    // Re-link by removing and inserting under the new parent.
    auto keep = w;
    // Between the removal and the insertion the table does not know the window; keep holds the
    // object, and the lock keeps other threads from seeing the gap.
    removeWindowLocked(child);
    keep->parent = parent;
    if (parent) keep->style |= WS_CHILD;
    insertWindowLocked(keep);
    // A window that had no parent answers the desktop, so null is left to mean failure.
    return old ? old : desktopHandle();
}

HWND GetWindow(HWND hwnd, UINT relation) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) return nullptr;
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER) return w->owner;
    // Children of one parent, or the top-level windows, in the order of their list; the relations
    // below are read from that order.
    std::vector<HWND> siblings;
    if (w->parent) {
        auto p = findLocked(w->parent);
        if (p) siblings = p->children;
    } else {
        siblings = topLevelLocked();
    }
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return nullptr;
    switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it + 1) == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard lock(mutex());
    auto w = findLocked(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (HWND c : w->children) {
        auto cw = findLocked(c);
        // Direct children alone, and with a duplicate id the first one wins. The cast to int lets
        // an id of -1 match however the pointer-sized value was widened.
        if (cw && static_cast<int>(cw->id) == id) return c;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return (w && w->parent) ? static_cast<int>(w->id) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = static_cast<DWORD>(::getpid());
    // The desktop window has no queue, so its thread is 0.
    return w->queue ? w->queue->threadId : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        std::lock_guard lock(mutex());
        // A copy, so the callback runs without the lock and may create or destroy windows. Windows
        // gone by their turn are skipped, and new ones are not visited.
        list = topLevelLocked();
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, param)) break;
    return TRUE;
}

// Collects the whole tree before the first callback, each window ahead of its own children. With
// children A (holding A1) and B the order is A, A1, B; the lists are pushed in reverse so that the
// first child is on top of the stack.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> all;
    std::vector<HWND> stack = childrenOf(parent);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        all.push_back(h);
        auto kids = childrenOf(h);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) break;
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    // This process's windows come first; other processes are asked just when none matches.
    if (HWND local = findTopLevelLocal(className, windowName)) return local;
    return remote::find(className, windowName);
}

HWND win32::user::findTopLevelLocal(LPCSTR className, LPCSTR windowName) {
    std::lock_guard lock(mutex());
    for (HWND h : topLevelLocked()) {
        auto w = findLocked(h);
        if (!w) continue;
        // A class given as a number is skipped as a condition and matches every window, as null
        // does. Names ignore case, while the caption below has to match exactly.
        if (className && !IS_INTRESOURCE(className) && !equalsNoCase(w->cls->name, className)) continue;
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

HWND GetFocus() {
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    return q->focus;
}

HWND SetFocus(HWND hwnd) {
    auto q = currentQueue();
    HWND old;
    {
        std::lock_guard lock(mutex());
        if (hwnd) {
            auto w = findLocked(hwnd);
            // The focus belongs to a queue, so a thread can give it just to a window of its own
            // queue.
            if (!w || w->queue != q) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        old = q->focus;
        if (old == hwnd) return old;
        // Stored before the messages go out, so a handler that calls GetFocus already sees the new
        // window.
        q->focus = hwnd;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // Checked after WM_KILLFOCUS, whose handler may have destroyed the window that was to get the
    // focus.
    if (hwnd && IsWindow(hwnd)) {
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        viewChanged(hwnd);
    }
    return old;
}

HWND GetActiveWindow() {
    auto q = currentQueue();
    std::lock_guard lock(mutex());
    return q->active;
}

HWND SetActiveWindow(HWND hwnd) {
    auto q = currentQueue();
    HWND old;
    {
        std::lock_guard lock(mutex());
        old = q->active;
        q->active = hwnd;
    }
    // Activating the active window again sends nothing. Each window is checked just before its
    // message, as the first handler may destroy the second window.
    if (old != hwnd) {
        if (old && IsWindow(old)) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
        if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    }
    return old;
}

namespace {
// One for the whole process, guarded by mutex().
HWND foreground = nullptr;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(mutex());
    // Destroying a window does not reset the variable; the lookup filters a dead handle out, and
    // as handles are not reused it cannot hit another window.
    return findLocked(foreground) ? foreground : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (remote::isAlias(hwnd)) return remote::setForeground(hwnd);
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return FALSE;
        foreground = hwnd;
        // A count and not a flag, so a second request for the same window still changes the value.
        ++w->raised;
    }
    viewChanged(hwnd);
    return TRUE;
}

// Reports whether the window exists and changes no order.
BOOL BringWindowToTop(HWND hwnd) { return IsWindow(hwnd); }

BOOL FlashWindow(HWND hwnd, BOOL invert) {
    if (remote::isAlias(hwnd)) return remote::flash(hwnd, invert);
    return IsWindow(hwnd) ? FALSE : FALSE;
}

namespace {
// Each thread has its own, so one thread's capture is not seen or released by another.
thread_local HWND capture = nullptr;
}

HWND SetCapture(HWND hwnd) {
    win32::keepThreadToItself();
    HWND old = capture;
    capture = hwnd;
    return old;
}

BOOL ReleaseCapture() {
    capture = nullptr;
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* event) { return (event && IsWindow(event->hwndTrack)) ? TRUE : FALSE; }

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    // When the view does not know the position, the answer is (0, 0) and still TRUE.
    if (view().cursorPosition(*point)) return TRUE;
    point->x = 0;
    point->y = 0;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    // Kept for each thread, so a thread's first call answers null.
    static thread_local HCURSOR current = nullptr;
    win32::keepThreadToItself();
    HCURSOR old = current;
    current = cursor;
    return old;
}

namespace {
// Atomic because any thread may beep while a test reads the count.
std::atomic<unsigned> beeps{0};
}  // namespace

// Nothing sounds; tests count the beeps.
BOOL MessageBeep(UINT) {
    ++beeps;
    return TRUE;
}

unsigned win32::testing::beepCount() { return beeps.load(); }
