/*
 * Lets the user pick a folder and turns the choice into a path. doModal fills browseInfo with this
 * object's address and runs the shell's browser, which calls browseProcedure while it is open;
 * that forwards to browseCallback, which selects the start folder and updates the status text. The
 * callback reads path and browseInfo, so both must be set before the browser starts.
 */
#include "orva3/windows/FolderDialog/FolderDialog.h"

#include <algorithm>
#include <cstring>

namespace orva3::windows {

namespace {
// Counts the terminating zero. SHGetPathFromIDListA needs room for at least MAX_PATH, 260
// characters.
constexpr size_t bufferSize = 780;
}  // namespace

FolderDialog::FolderDialog() : title("フォルダを選択してください。") { std::memset(&browseInfo, 0, sizeof browseInfo); }

FolderDialog::~FolderDialog() = default;

int FolderDialog::doModal(HWND owner, std::string& chosen, UINT flags) {
    LPMALLOC allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) {
        chosen.clear();
        return 0;
    }
    char* buffer = static_cast<char*>(allocator->Alloc(bufferSize));
    if (!buffer) {
        allocator->Release();
        chosen.clear();
        return 0;
    }
    const size_t taken = std::min(chosen.size(), bufferSize - 1);
    std::memcpy(buffer, chosen.data(), taken);
    buffer[taken] = '\0';
    path = chosen;

    LPITEMIDLIST root = nullptr;
    // If this leaves root null, the browser is rooted at the desktop instead.
    SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, &root);

    std::memset(&browseInfo, 0, sizeof browseInfo);
    browseInfo.hwndOwner = owner;
    browseInfo.pidlRoot = root;
    browseInfo.pszDisplayName = buffer;
    browseInfo.lpszTitle = title.c_str();
    browseInfo.ulFlags = flags;
    browseInfo.lpfn = &FolderDialog::browseProcedure;
    browseInfo.lParam = reinterpret_cast<LPARAM>(this);

    LPITEMIDLIST result = SHBrowseForFolderA(&browseInfo);
    // The path overwrites the display name in the same buffer. Cancelling gives a null result, and
    // a virtual folder has an item list but no path; both end as 0 with an empty text.
    const bool hasPath = result && SHGetPathFromIDListA(result, buffer);
    if (result) allocator->Free(result);
    if (root) allocator->Free(root);
    // browseInfo is a member and outlives this call, so it must not keep pointers to the freed
    // list and buffer.
    browseInfo.pidlRoot = nullptr;
    browseInfo.pszDisplayName = nullptr;
    if (hasPath)
        chosen.assign(buffer, strnlen(buffer, bufferSize));
    else
        chosen.clear();
    // Freed only after chosen has copied the text; the allocator goes last because it frees the
    // rest.
    allocator->Free(buffer);
    allocator->Release();
    return hasPath ? 1 : 0;
}

int FolderDialog::browseCallback(HWND browser, UINT message, LPARAM param, LPARAM) {
    if (message == BFFM_INITIALIZED) {
        // TRUE says that the selection is given as a path string and not as an item list.
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
    } else if (message == BFFM_SELCHANGED && (browseInfo.ulFlags & BIF_STATUSTEXT)) {
        char selected[bufferSize] = {};
        // A folder without a path leaves the status text as it was.
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), selected))
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(selected));
    }
    return 0;
}

int CALLBACK FolderDialog::browseProcedure(HWND browser, UINT message, LPARAM param, LPARAM data) {
    auto* dialog = reinterpret_cast<FolderDialog*>(data);
    if (!dialog) return 0;
    return dialog->browseCallback(browser, message, param, data);
}

}  // namespace orva3::windows
