// The desktop view of a program built without GTK (the server as the Debian
// package holds it): the GTK view is a module of its own, OrvaGtkView.so in
// the lib folder beside the program's bin folder, loaded the first time a
// window is to be shown on a display. A host without the module (a server
// without a desktop) runs the program headless, as without a display, and
// the program says so once.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "../../user/View.h"

namespace win32::user {

namespace {

const char* const MODULE_NAME = "OrvaGtkView.so";

void sayNoView(const std::string& module, const std::string& why) {
    std::fprintf(stderr, "%s: no desktop view at %s (%s); no window is shown, the program goes on without one\n",
                 program_invocation_short_name, module.c_str(), why.c_str());
}

// <program folder>/lib/OrvaGtkView.so for <program folder>/bin/<program>.
std::string modulePath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::string();
    std::string path(self, static_cast<std::size_t>(length));
    const std::size_t bin = path.rfind('/');
    if (bin == std::string::npos) return std::string();
    path.erase(bin);
    const std::size_t program = path.rfind('/');
    if (program == std::string::npos) return std::string();
    return path.substr(0, program) + "/lib/" + MODULE_NAME;
}

}  // namespace

View* desktopView() {
    const std::string module = modulePath();
    if (module.empty()) {
        sayNoView(MODULE_NAME, "the program's own path is unknown");
        return nullptr;
    }
    if (access(module.c_str(), F_OK) != 0) {
        sayNoView(module, "not installed");
        return nullptr;
    }
    // Kept loaded for the life of the process: its view is a static object.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        sayNoView(module, error ? error : "it does not load");
        return nullptr;
    }
    using Build = const char* (*)();
    using Entry = View* (*)();
    auto build = reinterpret_cast<Build>(dlsym(handle, "orvaGtkViewBuild"));
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "orvaGtkView"));
    if (build == nullptr || entry == nullptr) {
        sayNoView(module, "not a desktop view");
        return nullptr;
    }
    if (std::string(build()) != ORVA_VIEW_BUILD) {
        sayNoView(module, std::string("built for version ") + build() + ", the program is " + ORVA_VIEW_BUILD);
        return nullptr;
    }
    // Null when the display does not answer, which the view says itself.
    return entry();
}

}  // namespace win32::user
