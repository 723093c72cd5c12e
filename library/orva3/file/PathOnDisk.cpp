#include "orva3/file/PathOnDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <win32/path.h>

namespace orva3::file {

bool PathOnDisk::realPlace(const std::string& path, std::string& place)
{
    std::string linuxPath;
    if (path.empty() || !win32::toLinuxPath(path, linuxPath) || linuxPath.empty() ||
        linuxPath.front() != '/') {
        return false;
    }
    // Walk up to the deepest part that exists. lstat, not stat: a link that
    // leads nowhere stops the walk and then fails to resolve, instead of
    // being passed over and later followed by a create.
    std::string existing = linuxPath;
    std::string missing;
    for (;;) {
        struct stat status;
        if (::lstat(existing.c_str(), &status) == 0) {
            break;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
        if (existing == "/") {
            return false;
        }
        const std::size_t slash = existing.rfind('/');
        missing = existing.substr(slash) + missing;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    char* resolved = ::realpath(existing.c_str(), nullptr);
    if (resolved == nullptr) {
        return false;
    }
    place = resolved;
    std::free(resolved);
    if (place == "/") {
        place = missing.empty() ? place : missing;
    } else {
        place += missing;
    }
    return true;
}

bool PathOnDisk::isWithin(const std::string& place, const std::string& base)
{
    if (base.empty() || place.empty()) {
        return false;
    }
    if (base == "/" || place == base) {
        return true;
    }
    return place.size() > base.size() && place.compare(0, base.size(), base) == 0 &&
           place[base.size()] == '/';
}

int PathOnDisk::allowedAccess(const std::string& path)
{
    std::string linuxPath;
    struct stat status;
    if (path.empty() || !win32::toLinuxPath(path, linuxPath) ||
        ::stat(linuxPath.c_str(), &status) != 0) {
        return 0;
    }
    const bool file = S_ISREG(status.st_mode);
    int allowed = 0;
    if (::faccessat(AT_FDCWD, linuxPath.c_str(), R_OK, AT_EACCESS) == 0 &&
        (!file || (status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0)) {
        allowed |= MAY_READ;
    }
    if (::faccessat(AT_FDCWD, linuxPath.c_str(), W_OK, AT_EACCESS) == 0 &&
        (!file || (status.st_mode & S_IWUSR) != 0)) {
        allowed |= MAY_WRITE;
    }
    if (S_ISDIR(status.st_mode) && ::faccessat(AT_FDCWD, linuxPath.c_str(), X_OK, AT_EACCESS) == 0) {
        allowed |= MAY_ENTER;
    }
    return allowed;
}

bool PathOnDisk::canEnter(const std::string& path)
{
    std::string linuxPath;
    if (path.empty() || !win32::toLinuxPath(path, linuxPath)) {
        return false;
    }
    struct stat status;
    return ::stat(linuxPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::access(linuxPath.c_str(), X_OK) == 0;
}

}  // namespace orva3::file
