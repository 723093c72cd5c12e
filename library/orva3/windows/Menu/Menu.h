#pragma once
// Owns one menu. Positions count from 0; -1 is the end of the menu. Every
// operation answers 0 while no menu is held.
#include <string>
#include <win32/user.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Menu : public orva3::Object {
public:
    Menu();
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // commandId -1: an item without a command id.
    BOOL insertItem(int position, const std::string& text, int commandId);
    BOOL addItem(const std::string& text, int commandId);
    BOOL insertSeparator(int position);
    BOOL addSeparator();
    BOOL insertMenuItem(int position, MENUITEMINFOA& info);
    // The item's previous state.
    int enableItem(UINT item, UINT flags);
    // With TPM_RETURNCMD the chosen command id, 0 when none.
    BOOL track(HWND owner, UINT flags, int x, int y, TPMPARAMS* extra);
    BOOL trackAtCursor(HWND owner, UINT flags, TPMPARAMS* extra);
    BOOL destroy();
    HMENU getHandle() const;

protected:
    HMENU handle;
};

}  // namespace orva3::windows
