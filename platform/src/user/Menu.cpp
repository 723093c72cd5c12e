// Menus: item lists behind menu handles. TrackPopupMenuEx asks a test's
// responder, else the view (headless: no choice).
#include <algorithm>
#include <unordered_map>

#include "Responders.h"
#include "View.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// One line of a menu. An entry with subMenu set stands for a nested menu: locate passes over it in
// a search by id and GetMenuItemID answers -1 for it, even if InsertMenuItemA gave it an id as
// well.
struct MenuEntry {
    std::string text;
    UINT id = 0;
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    HMENU subMenu = nullptr;
    ULONG_PTR data = 0;
};

struct MenuData {
    bool popup = true;
    std::vector<MenuEntry> items;
};

// The table from handles to menus. One mutex guards the map and also the item lists inside the
// MenuData objects, so functions that touch items lock it again after findMenu has released it. It
// is not recursive: call findMenu, menuItemsOf and DestroyMenu without holding it.
struct Menus {
    std::mutex mutex;
    std::unordered_map<HMENU, std::shared_ptr<MenuData>> menus;
    std::uintptr_t next = 0x80000;
};

// Allocated once and not freed, so menu calls made while static objects are destroyed at exit
// still find a live table.
Menus& menus() {
    static auto* m = new Menus;
    return *m;
}

// Gives shared ownership: if another thread destroys the menu after the lookup, the caller's
// MenuData stays valid and a change lands in a list that no handle reaches. Null for an unknown or
// destroyed handle.
std::shared_ptr<MenuData> findMenu(HMENU menu) {
    auto& m = menus();
    std::lock_guard lock(m.mutex);
    auto it = m.menus.find(menu);
    return it == m.menus.end() ? nullptr : it->second;
}

HMENU newMenu(bool popup) {
    auto& m = menus();
    std::lock_guard lock(m.mutex);
    // The counter only grows, so the handle of a destroyed menu is not given out again: the first
    // menu is 0x80004, the next 0x80008.
    m.next += 4;
    HMENU h = reinterpret_cast<HMENU>(m.next);
    auto d = std::make_shared<MenuData>();
    d->popup = popup;
    m.menus[h] = d;
    return h;
}

// The index of an item by position or by command id; -1 when none.
int locate(const MenuData& d, UINT item, bool byPosition) {
    if (byPosition) return item < d.items.size() ? static_cast<int>(item) : -1;
    // A search by id covers this menu alone, not its submenus, and takes the first match.
    // Separators are passed over because an entry's id defaults to 0, and they would answer a
    // search for 0.
    for (size_t i = 0; i < d.items.size(); ++i)
        if (!(d.items[i].type & MFT_SEPARATOR) && !d.items[i].subMenu && d.items[i].id == item) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Copies the items under the lock, so the caller can hand them on with the lock released. An
// unknown handle gives the same empty list as an empty menu.
std::vector<testing::MenuItem> menuItemsOf(HMENU menu) {
    std::vector<testing::MenuItem> out;
    auto d = findMenu(menu);
    if (!d) return out;
    auto& m = menus();
    std::lock_guard lock(m.mutex);
    for (auto& e : d->items) {
        testing::MenuItem i;
        i.text = e.text;
        i.id = e.id;
        i.state = e.state;
        i.separator = (e.type & MFT_SEPARATOR) != 0;
        out.push_back(i);
    }
    return out;
}

}  // namespace win32::user

using namespace win32::user;

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    auto d = findMenu(menu);
    if (!d) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // Submenus are collected first and destroyed after the lock is released, since DestroyMenu
    // locks again. The menu leaves the table before the recursion, so a submenu that refers back
    // to it finds no such handle and the recursion ends.
    std::vector<HMENU> subs;
    {
        auto& m = menus();
        std::lock_guard lock(m.mutex);
        for (auto& e : d->items)
            if (e.subMenu) subs.push_back(e.subMenu);
        m.menus.erase(menu);
    }
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return findMenu(menu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text) {
    auto d = findMenu(menu);
    if (!d) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuEntry e;
    // MF_POPUP is not stored in the type: it shows as a non-null subMenu, from which GetMenuState
    // derives it again.
    e.type = flags & MF_SEPARATOR;
    e.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_POPUP) e.subMenu = reinterpret_cast<HMENU>(idOrSubMenu);
    else e.id = static_cast<UINT>(idOrSubMenu);
    if (!(flags & MF_SEPARATOR) && text) e.text = text;
    std::lock_guard lock(menus().mutex);
    d->items.push_back(e);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    auto d = findMenu(menu);
    if (!d || !info) {
        SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuEntry e;
    // The type is settled before the text because a separator takes no text. MIIM_TYPE brings
    // both; fields whose mask bit is absent keep the MenuEntry defaults.
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) e.type = info->fType;
    if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && !(e.type & MFT_SEPARATOR) && info->dwTypeData)
        e.text = info->dwTypeData;
    if (info->fMask & MIIM_STATE) e.state = info->fState;
    if (info->fMask & MIIM_ID) e.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) e.subMenu = info->hSubMenu;
    if (info->fMask & MIIM_DATA) e.data = info->dwItemData;
    std::lock_guard lock(menus().mutex);
    // The default place is the end. In a menu of three items, position 1 puts the new one before
    // the second, while position 7, or an id that locate does not find, appends it as the fourth.
    size_t at = d->items.size();
    if (byPosition) {
        if (item < d->items.size()) at = item;
    } else {
        int i = locate(*d, item, false);
        if (i >= 0) at = static_cast<size_t>(i);
    }
    d->items.insert(d->items.begin() + static_cast<std::ptrdiff_t>(at), e);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
    auto d = findMenu(menu);
    if (!d) return FALSE;
    HMENU sub = nullptr;
    {
        std::lock_guard lock(menus().mutex);
        int i = locate(*d, item, (flags & MF_BYPOSITION) != 0);
        if (i < 0) return FALSE;
        // Saved before erase destroys the entry; the submenu itself goes only after the block has
        // released the lock that DestroyMenu needs.
        sub = d->items[static_cast<size_t>(i)].subMenu;
        d->items.erase(d->items.begin() + i);
    }
    if (sub) DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    auto d = findMenu(menu);
    if (!d) return -1;
    std::lock_guard lock(menus().mutex);
    return static_cast<int>(d->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto d = findMenu(menu);
    if (!d) return static_cast<UINT>(-1);
    std::lock_guard lock(menus().mutex);
    if (position < 0 || static_cast<size_t>(position) >= d->items.size()) return static_cast<UINT>(-1);
    auto& e = d->items[static_cast<size_t>(position)];
    return e.subMenu ? static_cast<UINT>(-1) : e.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    auto d = findMenu(menu);
    if (!d) return static_cast<UINT>(-1);
    std::lock_guard lock(menus().mutex);
    int i = locate(*d, item, (flags & MF_BYPOSITION) != 0);
    if (i < 0) return static_cast<UINT>(-1);
    auto& e = d->items[static_cast<size_t>(i)];
    // State and type bits share the result: a grayed and checked string item gives 1 | 8 = 9, and
    // a submenu adds MF_POPUP.
    return e.state | e.type | (e.subMenu ? MF_POPUP : 0);
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    auto d = findMenu(menu);
    if (!d) return -1;
    std::lock_guard lock(menus().mutex);
    int i = locate(*d, item, (flags & MF_BYPOSITION) != 0);
    if (i < 0) return -1;
    auto& e = d->items[static_cast<size_t>(i)];
    // The former bits are the answer, so 0 means the item was enabled and -1 that it was not
    // found. An item with state 9 (grayed and checked) that is enabled with flags 0 returns 1 and
    // keeps 8.
    UINT old = e.state & (MF_GRAYED | MF_DISABLED);
    e.state = (e.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    auto d = findMenu(menu);
    if (!d) return static_cast<DWORD>(-1);
    std::lock_guard lock(menus().mutex);
    int i = locate(*d, item, (check & MF_BYPOSITION) != 0);
    if (i < 0) return static_cast<DWORD>(-1);
    auto& e = d->items[static_cast<size_t>(i)];
    DWORD old = e.state & MF_CHECKED;
    e.state = (e.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    if (!findMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The choice is made on a copy, without the menu lock, so a responder may change the menu
    // meanwhile; the check below uses the state the items had at the start.
    auto items = menuItemsOf(menu);
    UINT chosen;
    if (auto responder = menuResponder()) {
        chosen = responder(owner, items);
    } else {
        std::vector<MenuChoiceItem> view_items;
        for (auto& i : items) view_items.push_back(MenuChoiceItem{i.text, i.id, i.state, i.separator});
        chosen = view().trackMenu(owner, view_items, x, y);
    }
    // Only an enabled command item can be chosen.
    auto it = std::find_if(items.begin(), items.end(), [&](const win32::testing::MenuItem& i) {
        return chosen && !i.separator && i.id == chosen && !(i.state & (MF_GRAYED | MF_DISABLED));
    });
    // A choice of 0 means nothing was picked; an id that is unknown, grayed or disabled ends the
    // same way, with no command posted.
    if (it == items.end()) return FALSE;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // The command reaches the owner after the menu has closed.
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
