// The clipboard: one per process, one thread at a time has it open; the
// data handed to it belongs to it until it is emptied or the format is set
// again. A view with a desktop shares the text with the desktop's
// clipboard: text set here is offered to other programs, and the text
// another program copied is what CF_TEXT reads here.
#include <cstring>
#include <map>
#include <string>
#include <mutex>
#include <win32/gdi.h>
#include <win32/handle.h>

#include "View.h"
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

// The text of a CF_TEXT block (up to its terminating zero).
std::string textOf(HANDLE data) {
    const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (!bytes) return {};
    std::string text(bytes, strnlen(bytes, GlobalSize(data)));
    GlobalUnlock(data);
    return text;
}

HANDLE blockOf(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    void* bytes = block ? GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// CF_TEXT as the desktop has it now, when the view shares its clipboard:
// another program's text replaces ours, and none there means none here.
void takeDesktopText(Clipboard& c) {
    std::string text;
    auto desktop = win32::user::view().clipboardRead(text);
    if (!desktop.shared) return;
    HANDLE old = nullptr, fresh = nullptr;
    {
        std::lock_guard lock(c.mutex);
        auto it = c.data.find(CF_TEXT);
        HANDLE current = it == c.data.end() ? nullptr : it->second;
        if (desktop.text && current && textOf(current) == text) return;
        if (desktop.text) fresh = blockOf(text);
        old = current;
        if (fresh) c.data[CF_TEXT] = fresh;
        else c.data.erase(CF_TEXT);
    }
    release(CF_TEXT, old);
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
    if (format == CF_TEXT && data) win32::user::view().clipboardPut(textOf(data));
    return data;
}

HANDLE GetClipboardData(UINT format) {
    auto& c = clipboard();
    {
        std::lock_guard lock(c.mutex);
        if (!openByCaller(c)) return nullptr;
    }
    if (format == CF_TEXT) takeDesktopText(c);
    std::lock_guard lock(c.mutex);
    auto it = c.data.find(format);
    if (it == c.data.end() || !it->second) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    auto& c = clipboard();
    if (format == CF_TEXT) takeDesktopText(c);
    std::lock_guard lock(c.mutex);
    return c.data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.owner;
}
