// Special folders: the XDG base folders for a user, the system's folders for
// root.
#include "ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <win32/shell.h>

namespace win32::shell {

namespace {

// Maps a CSIDL number to a Linux folder in two stages: one overload of specialFolder gathers the
// user's identity, environment and home into a FolderContext, and the other picks the path from
// that context alone. Paths are only composed here; no folder is created or checked for existence.
// Trailing slashes are cut so that a suffix can be appended, but a lone "/" is kept.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The XDG rules take a variable only when it holds an absolute path.
std::string absoluteOrEmpty(const std::string& value) {
    return !value.empty() && value[0] == '/' ? withoutTrailingSlashes(value) : std::string();
}

std::string dataHome(const FolderContext& c) {
    std::string set = absoluteOrEmpty(c.variable("XDG_DATA_HOME"));
    return set.empty() ? withoutTrailingSlashes(c.home) + "/.local/share" : set;
}

// The first absolute folder of XDG_DATA_DIRS, where the system's data goes.
std::string systemDataDir(const FolderContext& c) {
    std::string list = c.variable("XDG_DATA_DIRS");
    size_t start = 0;
    // The <= gives an empty list one pass too, which finds nothing and ends the loop. With
    // share:/usr/share/ the relative first part is rejected and /usr/share is returned.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string first = absoluteOrEmpty(list.substr(start, end - start));
        if (!first.empty()) return first;
        start = end + 1;
    }
    return "/usr/local/share";
}

}  // namespace

// Root's folders do not depend on the home folder. An unsupported number gives an empty string,
// which callers have to check for.
std::string specialFolder(int csidl, const FolderContext& c) {
    switch (csidl) {
    case CSIDL_PROGRAMS: return (c.root ? systemDataDir(c) : dataHome(c)) + "/applications";
    case CSIDL_PROGRAM_FILES: return c.root ? "/opt" : withoutTrailingSlashes(c.home) + "/.local/opt";
    case CSIDL_COMMON_APPDATA: return c.root ? "/var/opt" : dataHome(c);
    default: return std::string();
    }
}

bool isAdministrator() { return ::geteuid() == 0; }

std::string specialFolder(int csidl) {
    FolderContext c;
    c.root = isAdministrator();
    c.variable = [](const char* name) {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    c.home = absoluteOrEmpty(c.variable("HOME"));
    if (c.home.empty()) {
        // Without a usable HOME the password database decides; a user with no entry there gets
        // "/".
        const passwd* entry = ::getpwuid(::getuid());
        c.home = entry && entry->pw_dir ? entry->pw_dir : "/";
    }
    return specialFolder(csidl, c);
}

}  // namespace win32::shell

BOOL IsUserAnAdmin() { return win32::shell::isAdministrator() ? TRUE : FALSE; }
