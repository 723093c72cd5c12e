#include "ShownPath.h"

#include "UtilityFile.h"

namespace orva3 {

namespace {

bool isDriveC(const std::string& path)
{
    return path.size() >= 2 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':';
}

}  // namespace

std::string ShownPath::toShown(const std::string& stored)
{
    if (stored.size() >= 2 && stored[0] == '\\' && stored[1] == '\\') return stored;
    if (UtilityFile::hasDrive(stored) && !isDriveC(stored)) return stored;
    std::string rest = isDriveC(stored) ? stored.substr(2) : stored;
    rest = UtilityFile::replaceBackslash(rest);
    if (isDriveC(stored) && (rest.empty() || rest[0] != '/')) rest = "/" + rest;
    return rest;
}

std::string ShownPath::fromShown(const std::string& shown)
{
    // Only a path that begins at the Linux root gets the drive; "/" is
    // never the trail byte of a character, so byte by byte is exact.
    const bool fromRoot = !shown.empty() && shown[0] == '/' && !(shown.size() >= 2 && shown[1] == '/');
    std::string path = shown;
    for (char& c : path)
        if (c == '/') c = '\\';
    return fromRoot ? "C:" + path : path;
}

}  // namespace orva3
