/*
 * Answers questions about Win32-style paths by turning each into its Linux form and asking the
 * kernel: whether one lies beneath another, where it really leads, what the process may do there,
 * and whether it is a mount point. Two ways of checking containment stand side by side.
 * openBeneath compares the names and then opens the rest relative to a descriptor of the base, so
 * its caller holds the very entry that was found. realPlace and isWithin work on text alone: the
 * first resolves links, the second compares two places already resolved. No state is kept between
 * calls.
 */
#include "orva3/file/PathOnDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <win32/path.h>

#include "orva3/file/RootDescriptor.h"

namespace orva3::file {

namespace {

// The mount facts of a path, its last part not followed.
bool mountStatus(const std::string& linuxPath, struct statx& status)
{
    // The kernel reports in stx_mask which fields it filled, so success here does not promise a
    // mount id; isMountPoint checks the mask before comparing ids.
    return ::statx(AT_FDCWD, linuxPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID,
                   &status) == 0;
}

std::string parentOf(const std::string& linuxPath)
{
    const std::size_t slash = linuxPath.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : linuxPath.substr(0, slash);
}

// The Linux form of a Win32 path without trailing separators ("/" stays).
bool linuxFolder(const std::string& path, std::string& linuxPath)
{
    if (path.empty() || !win32::toLinuxPath(path, linuxPath) || linuxPath.empty()) return false;
    while (linuxPath.size() > 1 && linuxPath.back() == '/') linuxPath.pop_back();
    return true;
}

}  // namespace

bool PathOnDisk::isConfirmedBeneath(const std::string& base, const std::string& path)
{
    const int opened = openBeneath(base, path, O_PATH);
    if (opened < 0) return false;
    ::close(opened);
    return true;
}

// Returns a descriptor the caller must close, or -1 with errno set. A path whose names do not lie
// under the base gets EXDEV before anything is opened.
int PathOnDisk::openBeneath(const std::string& base, const std::string& path, int flags, unsigned int mode)
{
    std::string baseLinux;
    std::string pathLinux;
    if (!linuxFolder(base, baseLinux) || !linuxFolder(path, pathLinux) || baseLinux.front() != '/') {
        errno = EXDEV;
        return -1;
    }
    std::string below;
    if (pathLinux == baseLinux) {
        below = ".";
    } else if (baseLinux == "/") {
        below = pathLinux.substr(1);
    } else if (pathLinux.size() > baseLinux.size() + 1 &&
               pathLinux.compare(0, baseLinux.size(), baseLinux) == 0 &&
               pathLinux[baseLinux.size()] == '/') {
        // The separator is required after the base: with base "/srv/ftp", "/srv/ftp/a/b" leaves
        // "a/b", while "/srv/ftpx" has 'x' at index 8 and is refused.
        below = pathLinux.substr(baseLinux.size() + 1);
    } else {
        errno = EXDEV;
        return -1;
    }
    const int folder = ::open(baseLinux.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    const int opened = RootDescriptor::openOnce(folder, below, flags, mode);
    // Kept across the close, which may overwrite errno.
    const int error = errno;
    ::close(folder);
    errno = error;
    return opened;
}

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
        // Any other error, such as EACCES, leaves unknown whether the part exists, so no place is
        // given.
        if (errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
        if (existing == "/") {
            return false;
        }
        const std::size_t slash = existing.rfind('/');
        // With only "/srv" there, "/srv/a/b" makes this "/b", then "/a/b", and the walk stops at
        // "/srv".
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
        // The missing part begins with its own slash, so appending it to "/" would give "//a".
        place = missing.empty() ? place : missing;
    } else {
        place += missing;
    }
    return true;
}

// Text only: links and ".." are not resolved, so both arguments should be real places.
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
    return allowedAccessOf(status.st_mode, [&linuxPath](int how) {
        return ::faccessat(AT_FDCWD, linuxPath.c_str(), how, AT_EACCESS) == 0;
    });
}

// The mode bits count besides the kernel's answer because a privileged process passes the access
// test regardless of them. A file of mode 0444 therefore never gets MAY_WRITE, even for root.
int PathOnDisk::allowedAccessOf(unsigned int mode, const std::function<bool(int how)>& mayAccess)
{
    const bool file = S_ISREG(mode);
    // One test of every right, which the kernel grants only where it would
    // grant each: the usual answer costs one look, a refusal one more each.
    const bool every = mayAccess(R_OK | W_OK | (S_ISDIR(mode) ? X_OK : 0));
    const auto may = [&](int how) { return every || mayAccess(how); };
    int allowed = 0;
    if (may(R_OK) && (!file || (mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0)) {
        allowed |= MAY_READ;
    }
    if (may(W_OK) && (!file || (mode & S_IWUSR) != 0)) {
        allowed |= MAY_WRITE;
    }
    if (S_ISDIR(mode) && may(X_OK)) {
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

// Whatever cannot be determined counts as a mount point, so false means both looks succeeded and
// found no boundary.
bool PathOnDisk::isMountPoint(const std::string& path)
{
    std::string linuxPath;
    struct statx folder;
    if (!linuxFolder(path, linuxPath) || !mountStatus(linuxPath, folder)) return true;
    if (linuxPath == "/") return true;
    if ((folder.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (folder.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    struct statx parent;
    if (!mountStatus(parentOf(linuxPath), parent)) return true;
    if (folder.stx_dev_major != parent.stx_dev_major || folder.stx_dev_minor != parent.stx_dev_minor) return true;
    // A bind mount within one file system has the same device numbers as its parent, and only the
    // mount id tells them apart.
    const bool bothIds = (folder.stx_mask & STATX_MNT_ID) != 0 && (parent.stx_mask & STATX_MNT_ID) != 0;
    return bothIds && folder.stx_mnt_id != parent.stx_mnt_id;
}

bool PathOnDisk::removeEmptyDirectory(const std::string& path)
{
    std::string linuxPath;
    if (!linuxFolder(path, linuxPath) || linuxPath == "/") return false;
    // rmdir never removes a link: it fails on one with ENOTDIR.
    return ::rmdir(linuxPath.c_str()) == 0;
}

}  // namespace orva3::file
