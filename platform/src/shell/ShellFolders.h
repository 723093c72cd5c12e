#pragma once
// The special folders of the shell (win32/shell.h says which), as Linux
// paths. The rules are a function of who runs and of the environment, so
// that tests can try both sides.
#include <functional>
#include <string>

namespace win32::shell {

struct FolderContext {
    bool root = false;
    std::string home;  // the user's home folder (HOME, else the password entry)
    std::function<std::string(const char*)> variable;  // an environment variable, empty when unset
};

// The Linux path of the folder, without a trailing "/"; empty for a folder
// id that has none here.
std::string specialFolder(int csidl, const FolderContext& context);
// The same for the calling process.
std::string specialFolder(int csidl);
// The calling process runs as root: the system's folders are its own.
bool isAdministrator();

}  // namespace win32::shell
