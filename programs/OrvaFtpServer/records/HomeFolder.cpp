#include "HomeFolder.h"

#include <cerrno>

#include <win32/path.h>

#include "orva3/UtilityString.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::UtilityString;

namespace {

const char* const USER_PLACEHOLDER = "${user}";

bool endsWithTrimmable(const std::string& path)
{
    if (path.empty()) return false;
    // A trailing "\" may be the trail byte of a double-byte character.
    const int last = static_cast<int>(path.size()) - 1;
    if (UtilityString::getByteKind(path, last) == UtilityString::KIND_TRAIL) return false;
    const char c = path[path.size() - 1];
    return c == '\\' || c == '/' || c == '.';
}

}  // namespace

namespace HomeFolder {

std::string trimPathEnd(const std::string& path)
{
    std::string result = path;
    while (endsWithTrimmable(result)) result.pop_back();
    return result;
}

std::string path(const std::string& rootDir, const std::string& userDir, const std::string& accountName,
                 std::string& homeText)
{
    std::string home = UtilityString::replaceAll(userDir, "\\", "/");
    home = UtilityString::replaceAll(home, USER_PLACEHOLDER, accountName);
    home = UtilityString::squeeze(home, '/');
    home = UtilityString::replaceAll(home, "/..", "");
    homeText = home;

    std::string root = trimPathEnd(rootDir);
    if (!home.empty() && home != "/") {
        // Joined with a separator: "user" below "C:\ftp" is "C:\ftp/user",
        // never the sibling "C:\ftpuser".
        if (home[0] != '/') root += "/";
        root += home;
        root = UtilityString::replaceAll(root, "\\", "/");
    }
    root = UtilityString::squeeze(root, '/');
    return trimPathEnd(root);
}

Found open(const std::string& rootDir, const std::string& homePath, orva3::file::RootDescriptor& home)
{
    home.close();
    std::string rootLinux;
    std::string homeLinux;
    orva3::file::RootDescriptor root;
    std::string below;
    if (!win32::toLinuxPath(rootDir, rootLinux) || !win32::toLinuxPath(homePath, homeLinux) || !root.open(rootLinux) ||
        !root.namesBelow(homeLinux, below))
        return Found::REFUSED;
    if (home.openBeneath(root, below)) return Found::OPENED;
    return errno == ENOENT ? Found::MISSING : Found::REFUSED;
}

bool make(const std::string& rootDir, const std::string& homeText, orva3::file::RootDescriptor& home)
{
    orva3::file::FileSystemRoot root;
    root.setRoot(rootDir);
    // Each level as a path below the root: "/a", then "/a/b". One that is
    // there already is no failure; where the last one ends is found below.
    std::string level;
    for (const std::string& name : UtilityString::split(homeText, "/")) {
        if (name.empty()) continue;
        level += "/" + name;
        root.makeDirectory(level);
    }
    std::string unused;
    return open(rootDir, path(rootDir, homeText, "", unused), home) == Found::OPENED;
}

}  // namespace HomeFolder
