/*
 * Chooses the view on the first call of view() and keeps it for the life of the process, so later
 * changes to the environment have no effect; a display variable that is set but empty counts as no
 * display.
 */
#include "View.h"

#include <cstdlib>
#include <string>

namespace win32::user {

namespace {

bool displayWanted() {
    const char* headless = std::getenv("ORVA_HEADLESS");
    if (headless && std::string(headless) == "1") return false;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

View& view() {
    static View* chosen = [] {
        View* desktop = displayWanted() ? desktopView() : nullptr;
        return desktop ? desktop : &headlessView();
    }();
    return *chosen;
}

}  // namespace win32::user
