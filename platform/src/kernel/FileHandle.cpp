// CreateFileA and the calls on an open file.
#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <win32/file.h>
#include <win32/security.h>

#include "FileInternal.h"

using win32::detail::FileObject;

namespace {

std::shared_ptr<FileObject> fileOf(HANDLE handle) {
    auto file = win32::findHandleAs<FileObject>(handle, win32::HandleKind::File);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

int openFlags(DWORD access) {
    bool read = (access & win32::detail::kReadRights) != 0;
    bool write = (access & win32::detail::kWriteRights) != 0;
    // O_NONBLOCK keeps an open of a FIFO from waiting for a writer; it is
    // taken off again once the file is known to be a regular one.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (read && write) return flags | O_RDWR;
    if (write) return flags | O_WRONLY;
    if (read) return flags | O_RDONLY;
    return flags | O_PATH;  // neither: the handle can still tell size and times
}

// The checks of an open file before it becomes a handle: only a regular
// file, the read-only and unreadable modes, then the share claim. On
// failure the descriptor is closed and the last error set.
bool checkOpened(int fd, DWORD access, DWORD share, bool existed, const std::string& path,
                 win32::detail::ShareClaim& claim) {
    const bool read = (access & win32::detail::kReadRights) != 0;
    const bool write = (access & win32::detail::kWriteRights) != 0;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        int error = errno;
        ::close(fd);
        win32::detail::failWithErrno(error, path);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // A directory never opens as a file; devices and pipes are no files here.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((write && existed && win32::detail::isReadOnlyMode(status.st_mode)) ||
        (read && win32::detail::isUnreadableMode(status.st_mode))) {
        // The read-only attribute holds for every user, as on Win32; so does
        // a mode that lets nobody read, which root's open would pass by.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Sharing is decided before anything changes: a refused open must not
    // empty the file another handle is writing.
    claim = win32::detail::ShareClaim::of(status.st_dev, status.st_ino, access, share);
    if (!win32::detail::claimShare(claim)) {
        ::close(fd);
        return false;
    }
    if (!win32::detail::lockWriteAcrossProcesses(fd, claim)) {
        win32::detail::releaseShare(claim);
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

}  // namespace

HANDLE win32::adoptOpenedFile(int descriptor, DWORD dwDesiredAccess, DWORD dwShareMode) {
    if (descriptor < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    win32::detail::ShareClaim claim;
    if (!checkOpened(descriptor, dwDesiredAccess, dwShareMode, true, std::string(), claim)) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = win32::registerHandle(std::make_shared<FileObject>(descriptor, claim));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

namespace {

// CreateFileA's dispositions and checks over the file the name resolves to;
// openFile(path, flags, mode) does each open(2) of it.
// byPath: openFile opens the Linux path itself, so errors may look at the
// path's folder; otherwise the opener's errno alone tells them.
template <typename Opener>
HANDLE createFile(const Opener& openFile, bool byPath, LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes) {
    std::string path;
    bool trailing = false;
    if (!win32::detail::resolveOrFail(lpFileName, path, &trailing)) return INVALID_HANDLE_VALUE;
    const std::string errorPath = byPath ? path : std::string();
    if (trailing || path == "/") {
        // A name ending in a separator is a directory, never a file.
        const int there = openFile(path, O_PATH | O_CLOEXEC, 0);
        if (there >= 0) ::close(there);
        SetLastError(there >= 0 ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    int flags = openFlags(dwDesiredAccess);
    bool write = (dwDesiredAccess & win32::detail::kWriteRights) != 0;
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    if ((flags & O_PATH) != 0 && dwCreationDisposition != OPEN_EXISTING) {
        flags = (flags & ~O_PATH) | O_RDONLY;  // creating needs a real open
    }

    int fd = -1;
    bool existed = false;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        fd = openFile(path, flags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Create first, so that "already exists" is told exactly; a file that
        // vanishes between the two tries is created on the next round.
        for (int round = 0; round < 8; ++round) {
            fd = openFile(path, flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST) break;
            fd = openFile(path, flags, mode);
            if (fd >= 0) {
                existed = true;
                break;
            }
            if (errno != ENOENT) break;
        }
        break;
    case OPEN_EXISTING:
        fd = openFile(path, flags, mode);
        existed = true;
        break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        fd = openFile(path, flags, mode);
        existed = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        win32::detail::failWithErrno(errno, errorPath);
        return INVALID_HANDLE_VALUE;
    }
    win32::detail::ShareClaim claim;
    if (!checkOpened(fd, dwDesiredAccess, dwShareMode, existed, errorPath, claim)) return INVALID_HANDLE_VALUE;
    // F_SETFL changes only the status flags (O_NONBLOCK among them) and
    // keeps the rest: the flags of the open, less O_NONBLOCK, are the whole
    // answer without asking for the current ones first.
    if ((flags & O_PATH) == 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_shared<FileObject>(fd, claim);
    if (existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING)) {
        if (::ftruncate(fd, 0) != 0) {
            win32::detail::failWithErrno(errno, errorPath);
            return INVALID_HANDLE_VALUE;  // the object closes the descriptor and gives up the claim
        }
    }
    HANDLE handle = win32::registerHandle(file);
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

HANDLE win32::createFileThrough(const FileOpener& openFile, LPCSTR lpFileName, DWORD dwDesiredAccess,
                                DWORD dwShareMode, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes) {
    return createFile(openFile, false, lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                      dwFlagsAndAttributes);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    const auto openPath = [](const std::string& path, int flags, mode_t mode) {
        return ::open(path.c_str(), flags, mode);
    };
    return createFile(openPath, true, lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                      dwFlagsAndAttributes);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        ssize_t got = ::read(file->fd(), out + total, nNumberOfBytesToRead - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : win32::detail::errorFromErrno(errno));
            if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = total;
            return FALSE;
        }
        if (got == 0) break;
        total += static_cast<DWORD>(got);
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* in = static_cast<const char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToWrite) {
        ssize_t put = ::write(file->fd(), in + total, nNumberOfBytesToWrite - total);
        if (put < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : win32::detail::errorFromErrno(errno));
            if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(put);
    }
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// Moves the position to base + distance; false with the last error set.
bool movePointer(int fd, long long distance, DWORD method, long long& position) {
    long long base = 0;
    if (method == FILE_CURRENT) {
        base = ::lseek(fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat status;
        base = ::fstat(fd, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (base < 0) {
        win32::detail::failWithErrno(errno);
        return false;
    }
    if ((distance < 0 && base + distance < 0) ||
        (distance > 0 && base > std::numeric_limits<long long>::max() - distance)) {
        SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return false;
    }
    long long target = base + distance;
    // Asking where the position stands (a transfer does around each block)
    // moves nothing.
    if (method == FILE_CURRENT && distance == 0) {
        position = target;
        return true;
    }
    if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        win32::detail::failWithErrno(errno);
        return false;
    }
    position = target;
    return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto file = fileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    long long distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr) {
        unsigned long long whole = (static_cast<unsigned long long>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                   static_cast<DWORD>(lDistanceToMove);
        distance = static_cast<long long>(whole);
    }
    long long position = 0;
    if (lpDistanceToMoveHigh == nullptr) {
        // Without the high word the new position must fit in 32 bits.
        long long current = ::lseek(file->fd(), 0, SEEK_CUR);
        if (!movePointer(file->fd(), distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
        if (position > 0xFFFFFFFELL) {
            ::lseek(file->fd(), current, SEEK_SET);
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    } else {
        if (!movePointer(file->fd(), distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<unsigned long long>(position) >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<unsigned long long>(position) & 0xFFFFFFFFu);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    long long position = 0;
    if (!movePointer(file->fd(), liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = position;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    const off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd(), position) != 0) return win32::detail::failWithErrno(errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    if (::fsync(file->fd()) != 0) return win32::detail::failWithErrno(errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    if (lpFileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat status;
    if (::fstat(file->fd(), &status) != 0) return win32::detail::failWithErrno(errno);
    BY_HANDLE_FILE_INFORMATION info{};
    info.dwFileAttributes = win32::detail::attributesFromStat(status, nullptr);
    info.ftCreationTime = win32::detail::creationTimeOf(file->fd(), "", AT_EMPTY_PATH, status);
    info.ftLastAccessTime = win32::detail::fileTimeFromTimespec(status.st_atim);
    info.ftLastWriteTime = win32::detail::fileTimeFromTimespec(status.st_mtim);
    info.dwVolumeSerialNumber = static_cast<DWORD>(status.st_dev);
    unsigned long long size = static_cast<unsigned long long>(status.st_size);
    info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    info.nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    unsigned long long index = static_cast<unsigned long long>(status.st_ino);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    *lpFileInformation = info;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    struct stat status;
    if (::fstat(file->fd(), &status) != 0) return win32::detail::failWithErrno(errno);
    if (lpCreationTime != nullptr) {
        *lpCreationTime = win32::detail::creationTimeOf(file->fd(), "", AT_EMPTY_PATH, status);
    }
    if (lpLastAccessTime != nullptr) *lpLastAccessTime = win32::detail::fileTimeFromTimespec(status.st_atim);
    if (lpLastWriteTime != nullptr) *lpLastWriteTime = win32::detail::fileTimeFromTimespec(status.st_mtim);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = fileOf(hFile);
    if (!file) return FALSE;
    if (lpFileSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat status;
    if (::fstat(file->fd(), &status) != 0) return win32::detail::failWithErrno(errno);
    lpFileSize->QuadPart = static_cast<LONGLONG>(status.st_size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
