// Calls on files and directories by name.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#include <win32/file.h>

#include "FileInternal.h"

using win32::detail::failWithErrno;
using win32::detail::resolveOrFail;

// Carries out Win32 calls on named files and directories through Linux system calls. The calls
// that take a path first resolve it to an absolute Linux path and pair it with AT_FDCWD; the calls
// that take a folder descriptor pair it with the bare name and an empty error path. Both kinds
// then share the same workers for creating, removing, moving and copying, so their checks and
// error codes stay alike. Removal reads the entry's own status first and decides by it what may
// go. Failure returns FALSE or INVALID_FILE_ATTRIBUTES with the last error set, and success resets
// that error to ERROR_SUCCESS.
DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::string path;
    bool trailing = false;
    if (!resolveOrFail(lpFileName, path, &trailing)) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = win32::detail::attributesOfPath(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // errno still comes from attributesOfPath here; a call put in between could overwrite it.
        failWithErrno(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A separator at the end claims a directory, so "a.txt\" fails on a plain file even though the
    // resolved path, which has lost the separator, names it.
    if (trailing && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    return attributes;
}

namespace {

// One entry named in a folder: the folder's descriptor (AT_FDCWD with a
// whole Linux path as the name) and the path its errors are told by (empty
// for a folder the caller holds: the entry is then missing from a folder
// that is there).
struct Entry {
    // Not owned: the caller keeps the descriptor open for as long as the entry is in use.
    int folder;
    // Borrowed, often from the c_str() of a local path string, so that string must outlive the
    // entry and stay unchanged.
    const char* name;
    std::string errorPath;
};

BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL createDirectoryIn(const Entry& entry, unsigned int mode = win32::DEFAULT_DIRECTORY_MODE) {
    // The mask keeps the permission bits along with set-user-ID, set-group-ID and sticky; the
    // process umask still takes its bits off, so 0777 under umask 022 gives 0755.
    if (::mkdirat(entry.folder, entry.name, mode & 07777) != 0) {
        // The new name is expected to be missing, so ENOENT from mkdirat speaks of the folder
        // above it and is told as a missing path, not a missing file.
        if (errno == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return failWithErrno(errno, entry.errorPath);
    }
    return succeed();
}

// An entry whose own status (a link not followed) is known: removed when it
// is an empty directory.
BOOL removeEmptyDirectoryIn(const Entry& entry, const struct stat& status) {
    if (!S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // The kernel tests for emptiness as part of the removal, so an entry added at the last moment
    // makes this fail instead of being lost.
    if (::unlinkat(entry.folder, entry.name, AT_REMOVEDIR) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return FALSE;
        }
        if (errno == EINVAL || errno == EBUSY) {  // the working directory or a mount point
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (errno == ENOTDIR) {  // no longer the directory it was
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        return failWithErrno(errno, entry.errorPath);
    }
    return succeed();
}

// A file, or a link itself, whose own status is known.
BOOL deleteFileIn(const Entry& entry, const struct stat& status) {
    // unlink asks for write permission on the folder, not on the file, so a read-only file would
    // go without this test. Links are exempt because only the link is removed, whatever its
    // target's mode.
    if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && win32::detail::isReadOnlyMode(status.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlinkat(entry.folder, entry.name, 0) != 0) return failWithErrno(errno, entry.errorPath);
    return succeed();
}

// The entry's own status; false with the last error set.
bool ownStatus(const Entry& entry, struct stat& status) {
    if (::fstatat(entry.folder, entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    failWithErrno(errno, entry.errorPath);
    return false;
}

// Moves an entry without replacing an existing target. The rename does both in one step where it
// can; otherwise a link and an unlink stand in for it.
BOOL moveIn(const Entry& from, const Entry& to) {
    if (::renameat2(from.folder, from.name, to.folder, to.name, RENAME_NOREPLACE) == 0) return succeed();
    // Kept at once, since the status and link calls below set errno anew and the final report
    // needs the first cause.
    int error = errno;
    struct stat status;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a plain file moves by
        // a hard link, which never replaces either; a directory is refused
        // rather than risk replacing an empty one.
        if (!ownStatus(from, status)) return FALSE;
        if (S_ISDIR(status.st_mode)) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // Flag 0 links a symbolic link itself instead of its target. An existing target name makes
        // linkat fail with EEXIST, which keeps the no-replace rule.
        if (::linkat(from.folder, from.name, to.folder, to.name, 0) != 0) {
            error = errno;
        } else if (::unlinkat(from.folder, from.name, 0) != 0) {
            // The source name could not be removed, so the new name is taken back and the file is
            // not left under two names. The error is saved first because the undo may change
            // errno.
            error = errno;
            ::unlinkat(to.folder, to.name, 0);
        } else {
            return succeed();
        }
    }
    // ENOENT alone does not tell which side is missing, so the source is looked up again.
    if (error == ENOENT && ::fstatat(from.folder, from.name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // The source is there: the target's folder is not (any more).
        if (to.errorPath.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return failWithErrno(error, to.errorPath);
    }
    // For ENOENT the source is the missing side, and its path decides between file and path not
    // found; other errors are told by the target.
    return failWithErrno(error, error == ENOENT ? from.errorPath : to.errorPath);
}

}  // namespace

// The trailing separator is not asked for, so "new\" and "new" create the same directory.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!resolveOrFail(lpPathName, path)) return FALSE;
    return createDirectoryIn({AT_FDCWD, path.c_str(), path});
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!resolveOrFail(lpPathName, path)) return FALSE;
    const Entry entry{AT_FDCWD, path.c_str(), path};
    struct stat status;
    if (!ownStatus(entry, status)) return FALSE;
    if (S_ISLNK(status.st_mode)) {
        // A link to a directory goes as the link; what it leads to stays.
        struct stat target;
        // stat follows the link, unlike the status read before: a link that leads nowhere or to a
        // file is refused as no directory.
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlink(path.c_str()) != 0) return failWithErrno(errno, path);
        return succeed();
    }
    return removeEmptyDirectoryIn(entry, status);
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    std::string path;
    bool trailing = false;
    if (!resolveOrFail(lpFileName, path, &trailing)) return FALSE;
    const Entry entry{AT_FDCWD, path.c_str(), path};
    struct stat status;
    if (!ownStatus(entry, status)) return FALSE;
    // Tested after the status, so a missing name is reported as missing even when it ends in a
    // separator.
    if (trailing) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return deleteFileIn(entry, status);
}

BOOL win32::createDirectoryAt(int folder, const char* name, unsigned int mode) {
    return createDirectoryIn({folder, name, std::string()}, mode);
}

// A link is refused here with ERROR_DIRECTORY even when it leads to a directory, because its own
// status is judged; RemoveDirectoryA removes such a link.
BOOL win32::removeDirectoryAt(int folder, const char* name) {
    const Entry entry{folder, name, std::string()};
    struct stat status;
    if (!ownStatus(entry, status)) return FALSE;
    return removeEmptyDirectoryIn(entry, status);
}

BOOL win32::deleteFileAt(int folder, const char* name) {
    const Entry entry{folder, name, std::string()};
    struct stat status;
    if (!ownStatus(entry, status)) return FALSE;
    return deleteFileIn(entry, status);
}

BOOL win32::moveFileAt(int fromFolder, const char* fromName, int toFolder, const char* toName) {
    return moveIn({fromFolder, fromName, std::string()}, {toFolder, toName, std::string()});
}

namespace {

// Owns one descriptor and closes it on scope exit, which covers the many early returns of the
// copy. A negative number is accepted and not closed; copying is disabled because two owners would
// close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies from the current positions to end of file in blocks of 65536 bytes; on false, errno holds
// the cause.
bool copyContent(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        // write may take less than asked: if 40000 of 65536 bytes go out, the next round starts at
        // offset 40000 with 25536 left.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

// The copy of one entry to another; noFollow: neither is followed when it
// is a link (a link as the source is no file to copy, as the target no file
// to write).
BOOL copyIn(const Entry& from, const Entry& to, BOOL failIfExists, bool noFollow, bool sourceTrailing,
            bool targetTrailing) {
    const int follow = noFollow ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check can
    // refuse it. The source is opened and checked before the target is touched.
    Descriptor in(::openat(from.folder, from.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | follow));
    if (in.get() < 0) {
        if (noFollow && errno == ELOOP) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return failWithErrno(errno, from.errorPath);
    }
    struct stat sourceStatus;
    if (::fstat(in.get(), &sourceStatus) != 0) return failWithErrno(errno, from.errorPath);
    if (!S_ISREG(sourceStatus.st_mode) || sourceTrailing) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (targetTrailing) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // Set-user-ID, set-group-ID and sticky bits are not carried over to the copy.
    mode_t mode = sourceStatus.st_mode & 0777;
    bool created = true;
    // Exclusive creation tells a new target from an existing one in a single step. A source mode
    // of 0444 is no obstacle: the mode limits later opens, not the descriptor that creates the
    // file.
    int fd = ::openat(to.folder, to.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | follow, mode);
    if (fd < 0 && errno == EEXIST) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        struct stat targetStatus;
        // A failed status is passed over here, because the open below then meets the trouble and
        // reports it.
        if (::fstatat(to.folder, to.name, &targetStatus, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            (!S_ISREG(targetStatus.st_mode) || win32::detail::isReadOnlyMode(targetStatus.st_mode))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        created = false;
        fd = ::openat(to.folder, to.name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | follow);
    }
    if (fd < 0) return failWithErrno(errno, to.errorPath);
    Descriptor out(fd);
    // The name may lead elsewhere by now, so the opened file itself is checked before it is
    // emptied.
    struct stat targetStatus;
    if (::fstat(out.get(), &targetStatus) != 0) return failWithErrno(errno, to.errorPath);
    if (!S_ISREG(targetStatus.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!created) {
        // Copying a file onto itself would empty it before reading.
        if (targetStatus.st_dev == sourceStatus.st_dev && targetStatus.st_ino == sourceStatus.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (::ftruncate(out.get(), 0) != 0) return failWithErrno(errno, to.errorPath);
    }
    int flags = ::fcntl(in.get(), F_GETFL);
    if (flags >= 0) ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (!copyContent(in.get(), out.get())) {
        // Saved before the cleanup, whose unlinkat may change errno.
        int error = errno;
        if (created) ::unlinkat(to.folder, to.name, 0);  // no half copy stays behind
        return failWithErrno(error, to.errorPath);
    }
    ::fchmod(out.get(), mode);
    // Set after the content, since each write would move the modification time on. The access time
    // was read before the copy, so reading the source does not show in it.
    struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    ::futimens(out.get(), times);
    return succeed();
}

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    std::string source;
    std::string target;
    bool sourceTrailing = false;
    bool targetTrailing = false;
    if (!resolveOrFail(lpExistingFileName, source, &sourceTrailing)) return FALSE;
    if (!resolveOrFail(lpNewFileName, target, &targetTrailing)) return FALSE;
    return copyIn({AT_FDCWD, source.c_str(), source}, {AT_FDCWD, target.c_str(), target}, bFailIfExists, false,
                  sourceTrailing, targetTrailing);
}

// Links are not followed on either side, and bare names carry no trailing separator to report,
// hence the fixed arguments.
BOOL win32::copyFileAt(int fromFolder, const char* fromName, int toFolder, const char* toName, BOOL bFailIfExists) {
    return copyIn({fromFolder, fromName, std::string()}, {toFolder, toName, std::string()}, bFailIfExists, true,
                  false, false);
}

// Both names must resolve before anything moves. Separators at their ends are dropped without a
// check.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD) {
    std::string source;
    std::string target;
    if (!resolveOrFail(lpExistingFileName, source)) return FALSE;
    if (!resolveOrFail(lpNewFileName, target)) return FALSE;
    return moveIn({AT_FDCWD, source.c_str(), source}, {AT_FDCWD, target.c_str(), target});
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, 0);
}
