/*
 * Fills the handle inherited from Menu, destroying the held menu before each replacement.
 */
#include "orva3/windows/Menu/PopUpMenu.h"

namespace orva3::windows {

PopUpMenu::PopUpMenu() = default;

PopUpMenu::~PopUpMenu() { destroy(); }

HMENU PopUpMenu::create() {
    destroy();
    handle = CreatePopupMenu();
    return handle;
}

}  // namespace orva3::windows
