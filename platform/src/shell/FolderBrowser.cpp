// The folder browser. A hidden browser window takes the callback's
// messages (selection, status text, OK button); a test's responder plays the
// person choosing a folder, and without one headless cancels. Either way the
// run is said on standard error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <win32/codepage.h>
#include <win32/path.h>
#include <win32/testing.h>

#include "../user/View.h"
#include "../user/WindowManager.h"
#include "ItemIdList.h"

namespace {

using win32::testing::FolderBrowserResponder;
using win32::testing::FolderBrowserShown;

struct Responder {
    std::mutex mutex;
    FolderBrowserResponder responder;
    FolderBrowserShown last;
};

Responder& responderState() {
    static auto* r = new Responder;
    return *r;
}

const char* const browserClass = "OrvaFolderBrowser";
const char* const drivesName = "コンピュータ";

std::string printable(const std::string& sjis) {
    std::string utf8;
    return win32::cp932::toUtf8(sjis, utf8) ? utf8 : sjis;
}

// The browser's state while it runs, reached through its user-data slot.
LRESULT CALLBACK browserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* shown = reinterpret_cast<FolderBrowserShown*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!shown) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case BFFM_SETSELECTIONA:
        if (wParam) {
            shown->selection = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        } else {
            std::string path;
            auto kind = win32::shell::readList(reinterpret_cast<LPCITEMIDLIST>(lParam), path);
            shown->selection = kind == win32::shell::ItemKind::Drives ? drivesName : path;
        }
        return 0;
    case BFFM_SETSTATUSTEXTA:
        // Only the browser with a status area shows it.
        if (shown->flags & BIF_STATUSTEXT) shown->statusText = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        return 0;
    case BFFM_ENABLEOK:
        shown->okEnabled = lParam != 0;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND createBrowser(HWND owner) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = browserProc;
        wc.lpszClassName = browserClass;
        RegisterClassA(&wc);
    });
    return CreateWindowExA(WS_EX_DLGMODALFRAME, browserClass, "フォルダの参照", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           CW_USEDEFAULT, CW_USEDEFAULT, 320, 400, owner, nullptr, nullptr, nullptr);
}

// The responder's answer as an item list: "C:\..." or an absolute Linux
// path becomes a folder (canonical, no trailing backslash but at a root).
LPITEMIDLIST listOfAnswer(const std::string& answer) {
    if (answer == win32::testing::drivesFolder) return win32::shell::makeDrivesList();
    std::string path = answer;
    if (!path.empty() && path[0] == '/' && !win32::fromLinuxPath(answer, path)) return nullptr;
    char canonical[MAX_PATH];
    if (!PathCanonicalizeA(canonical, path.c_str())) return nullptr;
    PathRemoveBackslashA(canonical);
    std::string folder = canonical;
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    if (PathIsRelativeA(folder.c_str())) return nullptr;
    return win32::shell::makeFolderList(folder);
}

std::string displayNameOf(LPCITEMIDLIST list) {
    std::string path;
    if (win32::shell::readList(list, path) != win32::shell::ItemKind::Folder) return drivesName;
    if (PathIsRootA(path.c_str())) return path;
    // The last name; a 0x5C trail byte of a double-byte character is no separator.
    size_t nameStart = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (win32::user::isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/') nameStart = i + 1;
    }
    return path.substr(nameStart);
}

int callback(const BROWSEINFOA& info, HWND browser, UINT message, LPARAM param) {
    return info.lpfn ? info.lpfn(browser, message, param, info.lParam) : 0;
}

}  // namespace

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!info) return nullptr;
    FolderBrowserShown shown;
    shown.owner = info->hwndOwner;
    shown.title = (info->lpszTitle && !IS_INTRESOURCE(info->lpszTitle)) ? info->lpszTitle : "";
    shown.flags = info->ulFlags;
    HWND browser = createBrowser(info->hwndOwner);
    if (!browser) return nullptr;
    shown.browser = browser;
    SetWindowLongPtrA(browser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shown));

    callback(*info, browser, BFFM_INITIALIZED, 0);
    // The browser opens on the selection the callback chose and says so.
    if (!shown.selection.empty()) {
        LPITEMIDLIST initial =
            shown.selection == drivesName ? win32::shell::makeDrivesList() : listOfAnswer(shown.selection);
        if (initial) {
            callback(*info, browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(initial));
            CoTaskMemFree(initial);
        }
    }

    FolderBrowserResponder responder;
    {
        std::lock_guard lock(responderState().mutex);
        responder = responderState().responder;
    }
    std::string answer;
    if (responder) {
        answer = responder(shown);
    } else {
        // A person browses: each folder they move to goes to the callback,
        // which may set the status text and allow or refuse OK.
        win32::user::FolderChoice choice;
        choice.title = shown.title;
        choice.initial = shown.selection == drivesName ? std::string() : shown.selection;
        choice.flags = shown.flags;
        choice.selected = [&](const std::string& folder, std::string& status, bool& okEnabled) {
            shown.okEnabled = true;
            if (LPITEMIDLIST list = listOfAnswer(folder)) {
                callback(*info, browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
                CoTaskMemFree(list);
            }
            status = shown.statusText;
            okEnabled = shown.okEnabled;
        };
        answer = win32::user::view().browseFolder(info->hwndOwner, choice);
    }
    LPITEMIDLIST chosen = answer.empty() ? nullptr : listOfAnswer(answer);
    if (chosen) {
        callback(*info, browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(chosen));
        // A callback that disabled OK for this folder leaves only Cancel.
        if (!shown.okEnabled) {
            CoTaskMemFree(chosen);
            chosen = nullptr;
        }
    }
    if (chosen && info->pszDisplayName) {
        std::string name = displayNameOf(chosen);
        size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
        std::memcpy(info->pszDisplayName, name.data(), n);
        info->pszDisplayName[n] = 0;
    }
    info->iImage = 0;

    // A test's answer is said on standard error (the headless view says its
    // own); a person's choice on the desktop is nobody else's business.
    if (responder)
        std::fprintf(stderr, "[folder browser] %s (%s) -> %s\n", printable(shown.title).c_str(),
                     printable(shown.selection).c_str(),
                     chosen ? printable(displayNameOf(chosen) == drivesName ? drivesName : answer).c_str() : "cancel");
    SetWindowLongPtrA(browser, GWLP_USERDATA, 0);
    shown.browser = nullptr;
    {
        std::lock_guard lock(responderState().mutex);
        responderState().last = shown;
    }
    DestroyWindow(browser);
    return chosen;
}

namespace win32::testing {

void setFolderBrowserResponder(FolderBrowserResponder responder) {
    std::lock_guard lock(responderState().mutex);
    responderState().responder = std::move(responder);
}

FolderBrowserShown lastFolderBrowser() {
    std::lock_guard lock(responderState().mutex);
    return responderState().last;
}

}  // namespace win32::testing
