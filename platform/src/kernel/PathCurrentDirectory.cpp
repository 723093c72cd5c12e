// GetFullPathNameA, the process's working directory, and the program's path.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <win32/file.h>
#include <win32/path.h>

#include "FileInternal.h"
#include "PathLexical.h"

namespace {

// The working directory in the Win32 form; false with the last error set.
bool currentDirectory(std::string& out) {
    std::vector<char> buffer(4096);
    // ERANGE means only that the buffer is too small, so it is doubled and the call repeated; any
    // other errno is a real failure.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            win32::detail::failWithErrno(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    return win32::fromLinuxPath(buffer.data(), out);
}

// The program's file as it was started. Linux lets a running program's file
// be removed and then names it "<path> (deleted)"; Win32 keeps answering the
// path it was loaded from, which is what the removal wizard asks for after
// its own folder has gone.
bool programFile(std::string& out) {
    std::vector<char> buffer(4096);
    ssize_t length = 0;
    for (;;) {
        length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            win32::detail::failWithErrno(errno);
            return false;
        }
        // readlink cuts a long path without an error and adds no terminator, so a completely full
        // buffer may hold only part of the path and is read again at twice the size.
        if (static_cast<std::size_t>(length) < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::string linuxPath(buffer.data(), static_cast<std::size_t>(length));
    static const std::string removedMark = " (deleted)";
    struct stat status;
    // The mark is cut off only when nothing exists under the full name, so a program really named
    // "x (deleted)" keeps its name while its file is there.
    if (linuxPath.size() > removedMark.size() &&
        linuxPath.compare(linuxPath.size() - removedMark.size(), removedMark.size(), removedMark) == 0 &&
        ::lstat(linuxPath.c_str(), &status) != 0)
        linuxPath.resize(linuxPath.size() - removedMark.size());
    return win32::fromLinuxPath(linuxPath, out);
}

}  // namespace

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    using win32::detail::PathKind;
    win32::detail::ParsedPath parsed = win32::detail::parsePath(lpFileName);
    if (parsed.kind == PathKind::Network ||
        ((parsed.kind == PathKind::DriveAbsolute || parsed.kind == PathKind::DriveRelative) &&
         parsed.drive != 'C' && parsed.drive != 'c')) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    win32::detail::ParsedPath full;
    full.kind = PathKind::DriveAbsolute;
    full.drive = 'C';
    // DriveAbsolute and Rooted paths begin at the root of C; these two kinds begin with the names
    // of the working directory.
    if (parsed.kind == PathKind::Relative || parsed.kind == PathKind::DriveRelative) {
        std::string cwd;
        if (!currentDirectory(cwd)) return 0;
        full.segments = win32::detail::parsePath(cwd).segments;
    }
    for (std::string& segment : parsed.segments) {
        if (!segment.empty()) full.segments.push_back(std::move(segment));  // "a\\b" is "a\b"
    }
    full.trailingSeparator = parsed.trailingSeparator;
    // Must run after both lists are joined, so that a leading ".." can take away a name of the
    // working directory.
    win32::detail::resolveDots(full);
    std::string result = win32::detail::joinPath(full);
    DWORD answer = win32::detail::copyOut(result, lpBuffer, nBufferLength);
    // copyOut returns the plain length only when it has filled the buffer, and the length plus one
    // otherwise, so lpFilePart is set only when there is written text to point into.
    if (answer == result.size() && lpFilePart != nullptr) {
        // Only character starts are searched, since a trail byte can be 0x5C too. "C:\d\f" cuts at
        // 4 and points to "f"; "C:\d\" has nothing after the cut and gives null.
        std::size_t cut = 0;
        bool found = false;
        for (std::size_t start : win32::detail::characterStarts(result)) {
            if (result[start] == '\\') {
                cut = start;
                found = true;
            }
        }
        *lpFilePart = (found && cut + 1 < result.size()) ? lpBuffer + cut + 1 : nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return answer;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string cwd;
    if (!currentDirectory(cwd)) return 0;
    SetLastError(ERROR_SUCCESS);
    // "C:\a" needs 5 bytes: a buffer of 5 is filled and the answer is 4; a smaller one is left
    // alone and the answer is 5.
    return win32::detail::copyOut(cwd, lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!win32::detail::resolveOrFail(lpPathName, path)) return FALSE;
    if (::chdir(path.c_str()) != 0) {
        if (errno == ENOTDIR) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        return win32::detail::failWithErrno(errno, path);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetModuleFileNameA(HANDLE hModule, LPSTR lpFilename, DWORD nSize) {
    if (hModule != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path;
    if (!programFile(path)) return 0;
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < nSize) {
        std::memcpy(lpFilename, path.c_str(), path.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    // Cut to the buffer, at a character boundary, terminated.
    std::size_t keep = 0;
    for (std::size_t start : win32::detail::characterStarts(path)) {
        std::size_t end = start + (win32::detail::isLeadByte(static_cast<unsigned char>(path[start])) ? 2 : 1);
        if (end > nSize - 1) break;
        keep = end;
    }
    // keep is at most nSize - 1, which leaves room for the terminator; with nSize 1 only the
    // terminator is written.
    std::memcpy(lpFilename, path.data(), keep);
    lpFilename[keep] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // A cut path answers nSize even when keep is smaller, so the caller can tell it from a whole
    // one, whose length is below nSize.
    return nSize;
}
