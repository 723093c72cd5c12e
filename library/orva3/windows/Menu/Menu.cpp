/*
 * Wraps one menu handle: adds text items and separators, enables items, shows the menu as a popup
 * and destroys it. Insertion is by position, and the add calls are insertions at -1. While no
 * handle is held, the operations answer 0 without calling the system.
 */
#include "orva3/windows/Menu/Menu.h"

namespace orva3::windows {

namespace {
// The 32-bit record size the system checks.
constexpr UINT menuItemInfoSize = 48;
// Position -1 becomes 0xFFFFFFFF, which the system takes as "append at the end".
UINT byPosition(int position) { return static_cast<UINT>(position); }
}  // namespace

Menu::Menu() : handle(nullptr) {}

Menu::~Menu() { destroy(); }

BOOL Menu::insertItem(int position, const std::string& text, int commandId) {
    if (!handle) return 0;
    std::string copy = text;
    MENUITEMINFOA info{};
    info.cbSize = menuItemInfoSize;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    // The id is marked valid just when one is given.
    if (commandId != -1) {
        info.fMask |= MIIM_ID;
        info.wID = static_cast<UINT>(commandId);
    }
    return InsertMenuItemA(handle, byPosition(position), TRUE, &info);
}

BOOL Menu::addItem(const std::string& text, int commandId) { return insertItem(-1, text, commandId); }

BOOL Menu::insertSeparator(int position) {
    if (!handle) return 0;
    MENUITEMINFOA info{};
    info.cbSize = menuItemInfoSize;
    info.fMask = MIIM_TYPE | MIIM_STATE;
    info.fType = MFT_SEPARATOR;
    info.fState = MFS_GRAYED;
    return InsertMenuItemA(handle, byPosition(position), TRUE, &info);
}

BOOL Menu::addSeparator() { return insertSeparator(-1); }

BOOL Menu::insertMenuItem(int position, MENUITEMINFOA& info) {
    if (!handle) return 0;
    return InsertMenuItemA(handle, byPosition(position), TRUE, &info);
}

int Menu::enableItem(UINT item, UINT flags) {
    if (!handle) return 0;
    // The result is the item's previous state, or -1 if there is no such item.
    return EnableMenuItem(handle, item, flags);
}

BOOL Menu::track(HWND owner, UINT flags, int x, int y, TPMPARAMS* extra) {
    if (!handle) return 0;
    // With TPM_RETURNCMD in the flags the result is the chosen command id, 0 for none, and not a
    // success flag.
    return TrackPopupMenuEx(handle, flags, x, y, owner, extra);
}

BOOL Menu::trackAtCursor(HWND owner, UINT flags, TPMPARAMS* extra) {
    if (!handle) return 0;
    POINT cursor{};
    // Gives screen coordinates, which is what the popup call expects.
    GetCursorPos(&cursor);
    return track(owner, flags, cursor.x, cursor.y, extra);
}

BOOL Menu::destroy() {
    if (!handle) return 0;
    const BOOL destroyed = DestroyMenu(handle);
    // Forgotten even if the system refused, so a second call answers 0.
    handle = nullptr;
    return destroyed;
}

HMENU Menu::getHandle() const { return handle; }

}  // namespace orva3::windows
