#pragma once
// The text of a freedesktop desktop entry (UTF-8) for a shell link. All
// fields are UTF-8 and paths are Linux paths.
#include <string>
#include <vector>

namespace win32::shell {

struct DesktopEntry {
    std::string name;
    std::string comment;
    // true: Type=Application with Exec (target and arguments) and Path;
    // false: Type=Link with the target's file: URL.
    bool application = true;
    std::string target;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    std::string icon;
};

std::string desktopEntryText(const DesktopEntry& entry);

// The target of an entry's text, as desktopEntryText wrote it: the first
// argument of Exec for an application, the path of the file: URL for a
// link. False when the text has neither.
bool desktopEntryTarget(const std::string& text, std::string& target);

// One argument of an Exec key, quoted when it holds a reserved character,
// before the key's own escaping.
std::string quoteExecArgument(const std::string& argument);
// A value as the key-file format escapes it.
std::string escapeValue(const std::string& value);
// "file://" and the path, percent-encoded but for its unreserved bytes.
std::string fileUrl(const std::string& path);

}  // namespace win32::shell
