#pragma once
// A popup menu, opened at the mouse by the list views.
#include "orva3/windows/Menu/Menu.h"

namespace orva3::windows {

class PopUpMenu : public Menu {
public:
    PopUpMenu();
    ~PopUpMenu() override;
    // Destroys a held menu, then creates an empty popup menu.
    HMENU create();
};

}  // namespace orva3::windows
