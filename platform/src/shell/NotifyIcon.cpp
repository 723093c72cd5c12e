// The notification-area icons, kept per (window, id). The view shows them;
// headless only keeps them, and has a tray unless a test took it away.
#include <cstring>
#include <map>
#include <mutex>
#include <win32/shell.h>
#include <win32/testing.h>

#include "../user/View.h"
#include "../user/WindowManager.h"

namespace win32::shell {

namespace {

struct Icon {
    UINT callbackMessage = 0;
    HICON icon = nullptr;
    std::string tip;
};

struct Tray {
    std::mutex mutex;
    std::map<std::pair<HWND, UINT>, Icon> icons;
};

Tray& tray() {
    static auto* t = new Tray;
    return *t;
}

// The tip as shown: up to its zero within the 64-byte field, and never
// ending in half a double-byte character.
std::string tipOf(const NOTIFYICONDATAA& d) {
    size_t n = 0;
    while (n < sizeof d.szTip - 1 && d.szTip[n]) ++n;
    std::string tip(d.szTip, n);
    size_t i = 0;
    while (i < tip.size()) {
        if (win32::user::isLeadByte(static_cast<unsigned char>(tip[i]))) {
            if (i + 1 >= tip.size()) {
                tip.resize(i);
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return tip;
}

}  // namespace

std::vector<testing::TrayIcon> icons() {
    std::vector<testing::TrayIcon> out;
    auto& t = tray();
    std::lock_guard lock(t.mutex);
    for (auto& [key, icon] : t.icons) {
        testing::TrayIcon i;
        i.window = key.first;
        i.id = key.second;
        i.callbackMessage = icon.callbackMessage;
        i.icon = icon.icon;
        i.tip = icon.tip;
        out.push_back(i);
    }
    return out;
}

bool clickIcon(HWND window, UINT id, UINT mouseMessage) {
    UINT callback;
    {
        auto& t = tray();
        std::lock_guard lock(t.mutex);
        auto it = t.icons.find({window, id});
        if (it == t.icons.end()) return false;
        callback = it->second.callbackMessage;
    }
    return PostMessageA(window, callback, id, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

}  // namespace win32::shell

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    using namespace win32::shell;
    if (!data) return FALSE;
    // The tray finds an icon by its window and id: an owner whose window has
    // already gone can still take its icon away.
    if (message != NIM_DELETE && !IsWindow(data->hWnd)) return FALSE;
    auto& t = tray();
    {
        std::lock_guard lock(t.mutex);
        auto key = std::make_pair(data->hWnd, data->uID);
        auto it = t.icons.find(key);
        switch (message) {
        case NIM_ADD: {
            if (it != t.icons.end() || !win32::user::view().hasTray()) return FALSE;
            Icon icon;
            if (data->uFlags & NIF_MESSAGE) icon.callbackMessage = data->uCallbackMessage;
            if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
            if (data->uFlags & NIF_TIP) icon.tip = tipOf(*data);
            t.icons[key] = icon;
            break;
        }
        case NIM_MODIFY:
            if (it == t.icons.end()) return FALSE;
            if (data->uFlags & NIF_MESSAGE) it->second.callbackMessage = data->uCallbackMessage;
            if (data->uFlags & NIF_ICON) it->second.icon = data->hIcon;
            if (data->uFlags & NIF_TIP) it->second.tip = tipOf(*data);
            break;
        case NIM_DELETE:
            if (it == t.icons.end()) return FALSE;
            t.icons.erase(it);
            break;
        default: return FALSE;
        }
    }
    win32::user::view().trayChanged();
    return TRUE;
}
