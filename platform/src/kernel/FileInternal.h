#pragma once
// Shared helpers of the file, directory-scan and file-security calls.
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <win32/file.h>
#include <win32/security.h>
#include <win32/types.h>

namespace win32::detail {

// The access rights of CreateFileA that read, write or delete a file.
inline constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
inline constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
inline constexpr DWORD kDeleteRights = DELETE | GENERIC_ALL;

// A Win32 path (in the thread's name encoding) as the Linux path the system calls take: UTF-8,
// absolute, "." and ".." resolved lexically (as Win32 does), no doubled or
// trailing "/". trailingSeparator tells whether the text ended in "\" or "/".
// Answers ERROR_SUCCESS or the Win32 error: ERROR_PATH_NOT_FOUND for an empty
// path, another drive or a network path, ERROR_NO_UNICODE_TRANSLATION for
// bytes that are not Shift_JIS (not UTF-8, in a UTF-8 thread).
DWORD resolveLinuxPath(const char* sjisPath, std::string& linuxPath, bool* trailingSeparator = nullptr);

// Same, answering FALSE with SetLastError on failure.
bool resolveOrFail(const char* sjisPath, std::string& linuxPath, bool* trailingSeparator = nullptr);

// The Win32 error for an errno of a call on linuxPath: ENOENT becomes
// ERROR_FILE_NOT_FOUND when the parent directory exists, else
// ERROR_PATH_NOT_FOUND.
DWORD errorFromErrno(int error, const std::string& linuxPath = std::string());
// SetLastError(errorFromErrno(...)); answers FALSE for convenience.
BOOL failWithErrno(int error, const std::string& linuxPath = std::string());

// Attribute bits of a file: the status of the name itself (lstat) and, for a
// symbolic link, of what it leads to (null when it leads nowhere).
DWORD attributesFromStat(const struct stat& linkStatus, const struct stat* targetStatus);
// The attribute bits of what a path names (the link itself for a symbolic
// link); INVALID_FILE_ATTRIBUTES with errno set when it names nothing.
DWORD attributesOfPath(const std::string& linuxPath);

// True when the owner may not write: the FILE_ATTRIBUTE_READONLY rule.
bool isReadOnlyMode(mode_t mode);
// True when the mode lets nobody read: such a file opens for reading for no
// user, root included.
bool isUnreadableMode(mode_t mode);

FILETIME fileTimeFromTimespec(const struct timespec& time);
// The status a directory scan read for the entry it handed out last (links
// followed where they lead somewhere, as GetFileSecurityA reads a path);
// false with the last error set for a handle that is no scan.
bool foundFileStatus(HANDLE find, struct stat& status);
// Creation time: the birth time where the file system records one, else the
// status-change time. dirFd/name as for statx (AT_FDCWD and a path, or a
// descriptor and "" with AT_EMPTY_PATH in flags).
FILETIME creationTimeOf(int dirFd, const char* name, int flags, const struct stat& status);

// Win32 wildcard matching of one name (Shift_JIS, case-sensitive): "*" any
// run, "?" one character (nothing before a "." or at the end), "*." names
// without a dot, "*.*" every name, a trailing "." also matches the end.
bool matchFileName(std::string_view name, std::string_view pattern);
bool hasWildcard(std::string_view pattern);

// A Linux name (UTF-8) as Shift_JIS only when that text leads back to the
// very same name: a name without an exact Shift_JIS form has none.
bool sjisFromUtf8Exact(std::string_view utf8, std::string& sjis);

// One name between the thread's name encoding and the disk's bytes
// (win32/names.h): Shift_JIS converts strictly both ways (a disk name
// without an exact Shift_JIS form has none); UTF-8 goes to the disk only
// when valid and comes back as the disk holds it.
bool linuxNameOf(std::string_view name, std::string& linuxName);
bool nameFromLinux(std::string_view linuxName, std::string& name);

// Copies text with its terminator into a caller's buffer in the Win32 way:
// the length without terminator when it fits, else the size needed
// (terminator included) and nothing written.
DWORD copyOut(const std::string& text, LPSTR buffer, DWORD bufferLength);

}  // namespace win32::detail
