/*
 * Runs the inherited doModal with PSH_WIZARD joined to the caller's flags and passes its result
 * through.
 */
#include "orva3/windows/Property/Wizard.h"

namespace orva3::windows {

Wizard::Wizard() = default;
Wizard::~Wizard() = default;

INT_PTR Wizard::show(HINSTANCE instance, std::string caption, HWND parent, DWORD flags, Image* image) {
    return doModal(instance, caption, parent, flags | PSH_WIZARD, image);
}

}  // namespace orva3::windows
