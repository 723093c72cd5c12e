// Error codes, attributes and times of the file calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <win32/file.h>

#include "FileInternal.h"

namespace win32::detail {

// The path matters only for ENOENT, where Windows distinguishes a missing file from a missing
// directory. The error is passed by value, so the stat call below may overwrite errno without
// affecting the result.
DWORD errorFromErrno(int error, const std::string& linuxPath) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT: {
        if (linuxPath.empty()) return ERROR_FILE_NOT_FOUND;
        std::size_t slash = linuxPath.find_last_of('/');
        // For "/a/b" the parent is "/a". For "/b" the slash is at 0 and the cut would leave an
        // empty string, so the root is named explicitly.
        std::string parent = slash == 0 ? "/" : linuxPath.substr(0, slash);
        struct stat status;
        // A name without a slash lies in the current directory and counts as a missing file.
        // Testing this first also avoids a stat on the meaningless parent.
        if (slash == std::string::npos || (::stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
            return ERROR_FILE_NOT_FOUND;
        }
        return ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Returns FALSE so that a failing call can set the error and return in one statement. Pass errno
// straight away, before another call changes it.
BOOL failWithErrno(int error, const std::string& linuxPath) {
    SetLastError(errorFromErrno(error, linuxPath));
    return FALSE;
}

// Only the owner's write bit counts: mode 0464 is read-only although the group may write.
bool isReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Unreadable means that nobody has a read bit, so a file with mode 0040 does not qualify.
bool isUnreadableMode(mode_t mode) { return (mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0; }

// linkStatus describes the path itself, and targetStatus what a link leads to, null when it leads
// nowhere. A link is never reported as read-only, whatever its target's mode.
DWORD attributesFromStat(const struct stat& linkStatus, const struct stat* targetStatus) {
    DWORD attributes = 0;
    const struct stat& shown = targetStatus != nullptr ? *targetStatus : linkStatus;
    if (S_ISLNK(linkStatus.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (targetStatus != nullptr && S_ISDIR(targetStatus->st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        if (S_ISDIR(shown.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (isReadOnlyMode(shown.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is used just when no other attribute
    // applies.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

DWORD attributesOfPath(const std::string& linuxPath) {
    struct stat linkStatus;
    // lstat looks at the link itself, so a link whose target is gone still has attributes and does
    // not count as missing.
    if (::lstat(linuxPath.c_str(), &linkStatus) != 0) return INVALID_FILE_ATTRIBUTES;
    if (!S_ISLNK(linkStatus.st_mode)) return attributesFromStat(linkStatus, nullptr);
    struct stat targetStatus;
    bool leads = ::stat(linuxPath.c_str(), &targetStatus) == 0;
    return attributesFromStat(linkStatus, leads ? &targetStatus : nullptr);
}

FILETIME fileTimeFromTimespec(const struct timespec& time) {
    // 1601-01-01 to 1970-01-01: 11644473600 seconds.
    constexpr long long kEpochDifference = 11644473600LL;
    // FILETIME counts 100-nanosecond steps from 1601. Unix time 0 becomes 11644473600 seconds, or
    // 116444736000000000 ticks.
    long long seconds = static_cast<long long>(time.tv_sec) + kEpochDifference;
    unsigned long long ticks = 0;
    // Times at or before the start of 1601 give 0, since a negative count would wrap to a huge
    // unsigned value.
    if (seconds > 0) {
        ticks = static_cast<unsigned long long>(seconds) * 10000000ULL +
                static_cast<unsigned long long>(time.tv_nsec / 100);
    }
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

FILETIME creationTimeOf(int dirFd, const char* name, int flags, const struct stat& status) {
    struct statx extended;
    // statx can succeed on a file system that keeps no birth time, so the returned mask must be
    // checked before the field is used. Otherwise the status change time stands in for it.
    if (::statx(dirFd, name, flags, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
        struct timespec birth;
        birth.tv_sec = extended.stx_btime.tv_sec;
        birth.tv_nsec = extended.stx_btime.tv_nsec;
        return fileTimeFromTimespec(birth);
    }
    return fileTimeFromTimespec(status.st_ctim);
}

}  // namespace win32::detail
