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

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::string path;
    bool trailing = false;
    if (!resolveOrFail(lpFileName, path, &trailing)) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = win32::detail::attributesOfPath(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failWithErrno(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (trailing && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    return attributes;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!resolveOrFail(lpPathName, path)) return FALSE;
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return failWithErrno(errno, path);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!resolveOrFail(lpPathName, path)) return FALSE;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return failWithErrno(errno, path);
    if (S_ISLNK(status.st_mode)) {
        // A link to a directory goes as the link; what it leads to stays.
        struct stat target;
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlink(path.c_str()) != 0) return failWithErrno(errno, path);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (!S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::rmdir(path.c_str()) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return FALSE;
        }
        if (errno == EINVAL || errno == EBUSY) {  // the working directory or a mount point
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return failWithErrno(errno, path);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    std::string path;
    bool trailing = false;
    if (!resolveOrFail(lpFileName, path, &trailing)) return FALSE;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return failWithErrno(errno, path);
    if (trailing) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && win32::detail::isReadOnlyMode(status.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) return failWithErrno(errno, path);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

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

bool copyContent(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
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

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    std::string source;
    std::string target;
    bool sourceTrailing = false;
    bool targetTrailing = false;
    if (!resolveOrFail(lpExistingFileName, source, &sourceTrailing)) return FALSE;
    if (!resolveOrFail(lpNewFileName, target, &targetTrailing)) return FALSE;
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) return failWithErrno(errno, source);
    struct stat sourceStatus;
    if (::fstat(in.get(), &sourceStatus) != 0) return failWithErrno(errno, source);
    if (!S_ISREG(sourceStatus.st_mode) || sourceTrailing) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (targetTrailing) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    mode_t mode = sourceStatus.st_mode & 0777;
    bool created = true;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno == EEXIST) {
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        struct stat targetStatus;
        if (::stat(target.c_str(), &targetStatus) == 0 &&
            (!S_ISREG(targetStatus.st_mode) || win32::detail::isReadOnlyMode(targetStatus.st_mode))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        created = false;
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0) return failWithErrno(errno, target);
    Descriptor out(fd);
    struct stat targetStatus;
    if (::fstat(out.get(), &targetStatus) != 0) return failWithErrno(errno, target);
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
        if (::ftruncate(out.get(), 0) != 0) return failWithErrno(errno, target);
    }
    int flags = ::fcntl(in.get(), F_GETFL);
    if (flags >= 0) ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (!copyContent(in.get(), out.get())) {
        int error = errno;
        if (created) ::unlink(target.c_str());  // no half copy stays behind
        return failWithErrno(error, target);
    }
    ::fchmod(out.get(), mode);
    struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    ::futimens(out.get(), times);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD) {
    std::string source;
    std::string target;
    if (!resolveOrFail(lpExistingFileName, source)) return FALSE;
    if (!resolveOrFail(lpNewFileName, target)) return FALSE;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a plain file moves by
        // a hard link, which never replaces either; a directory is refused
        // rather than risk replacing an empty one.
        struct stat status;
        if (::lstat(source.c_str(), &status) != 0) return failWithErrno(errno, source);
        if (S_ISDIR(status.st_mode)) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        if (::link(source.c_str(), target.c_str()) != 0) {
            error = errno;
        } else if (::unlink(source.c_str()) != 0) {
            error = errno;
            ::unlink(target.c_str());
        } else {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    if (error == ENOENT) {
        struct stat status;
        return failWithErrno(error, ::lstat(source.c_str(), &status) == 0 ? target : source);
    }
    return failWithErrno(error, target);
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, 0);
}
