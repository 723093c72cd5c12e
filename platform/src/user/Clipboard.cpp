// The clipboard: one per process (headless). One thread at a time has it
// open; the data handed to it belongs to it until it is emptied or the
// format is set again.
#include <map>
#include <mutex>
#include <win32/gdi.h>
#include <win32/handle.h>

#include "WindowManager.h"

namespace {

struct Clipboard {
    std::mutex mutex;
    DWORD openedBy = 0;  // thread id, 0 when closed
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;
};

Clipboard& clipboard() {
    static auto* c = new Clipboard;
    return *c;
}

void release(UINT format, HANDLE handle) {
    if (!handle) return;
    if (format == CF_BITMAP) DeleteObject(handle);
    else GlobalFree(handle);
}

// Call with the clipboard's mutex held.
bool openByCaller(const Clipboard& c) {
    if (c.openedBy == win32::user::currentThreadId()) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    DWORD self = win32::user::currentThreadId();
    if (c.openedBy && c.openedBy != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openedBy = self;
    c.openWindow = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openByCaller(c)) return FALSE;
    c.openedBy = 0;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::map<UINT, HANDLE> old;
    {
        auto& c = clipboard();
        std::lock_guard lock(c.mutex);
        if (!openByCaller(c)) return FALSE;
        old.swap(c.data);
        c.owner = c.openWindow;
    }
    for (auto& [format, handle] : old) release(format, handle);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    HANDLE old = nullptr;
    {
        auto& c = clipboard();
        std::lock_guard lock(c.mutex);
        if (!openByCaller(c)) return nullptr;
        auto it = c.data.find(format);
        if (it != c.data.end()) old = it->second;
        c.data[format] = data;
    }
    if (old != data) release(format, old);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openByCaller(c)) return nullptr;
    auto it = c.data.find(format);
    if (it == c.data.end() || !it->second) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.owner;
}
