#include "View.h"

#include <cstdlib>
#include <string>

namespace win32::user {

// The GTK view (view/gtk); null when GTK cannot start on this display.
View* gtkView();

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
        View* desktop = displayWanted() ? gtkView() : nullptr;
        return desktop ? desktop : &headlessView();
    }();
    return *chosen;
}

}  // namespace win32::user
