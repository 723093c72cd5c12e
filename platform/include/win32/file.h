#pragma once
// File calls of our Win32 stand-in.
//
// One virtual drive: "C:\" is the Linux root "/". Paths are Shift_JIS texts
// with "\" or "/" as separators; relative ones resolve against the process's
// current directory. Another drive letter or a network path ("\\host\share")
// fails with ERROR_PATH_NOT_FOUND, an empty path always fails. Names go to the
// disk as UTF-8 and come back as Shift_JIS; a name without a Shift_JIS form is
// skipped by FindFirstFileA/FindNextFileA. Linux names stay case-sensitive.
//
// Where Linux differs in a way that would hurt, the Win32 behaviour is kept:
// a directory never opens as a file, MoveFileExA never replaces an existing
// target, DeleteFileA refuses a read-only file, and a file whose mode lets
// nobody read does not open for reading (root included). Share modes of
// CreateFileA are honoured across the handles of the process: an open that
// an open handle's sharing does not allow (or whose own sharing does not
// allow an open handle's access) fails with ERROR_SHARING_VIOLATION. Errors
// go through SetLastError with the codes of <win32/types.h>.
#include <functional>
#include <memory>
#include <string>

#include <win32/handle.h>
#include <win32/types.h>

// Access rights (also the generic bits of an access mask, <win32/security.h>).
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
inline constexpr DWORD GENERIC_ALL = 0x10000000u;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes: read-only when the owner may not write, a directory, a symbolic
// link (reparse point); normal when none of the others applies.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// SetFilePointer origins and its failure value.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// MoveFileExA flags. The move never replaces a target and never copies across
// file systems, whatever the flags say.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;  // never used: I/O is synchronous

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// Opens or creates a file. With CREATE_ALWAYS and OPEN_ALWAYS the last error is
// ERROR_ALREADY_EXISTS when the file was there, ERROR_SUCCESS otherwise.
// CREATE_NEW on an existing file fails with ERROR_FILE_EXISTS. Only regular
// files open: a directory, a pipe or a device fails with ERROR_ACCESS_DENIED
// (a pipe without a writer would block the open). New files get the mode 0666
// less the umask, read-only (0444 less the umask) with FILE_ATTRIBUTE_READONLY.
// An existing read-only file does not open for writing (ERROR_ACCESS_DENIED),
// whoever asks. Symbolic links are followed. The handle closes with CloseHandle.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

namespace win32 {

// Beyond Win32: a descriptor the caller opened itself (read-only, with
// O_NONBLOCK so that a FIFO does not hold the open) made the handle that
// CreateFileA with OPEN_EXISTING, this access and this share mode would
// give for the same file, after the same checks: only a regular file, not
// one nobody may read when reading is asked, the share modes of the
// process's other handles. The status flags stay as opened (O_NONBLOCK
// changes nothing on a regular file). The handle owns the descriptor; on
// failure (INVALID_HANDLE_VALUE, the last error set) it is closed.
HANDLE adoptOpenedFile(int descriptor, DWORD dwDesiredAccess, DWORD dwShareMode);

// Beyond Win32: CreateFileA, every disposition and check the same, with
// openFile(path, flags, mode) in place of each open(2) of the Linux path
// lpFileName resolves to. A caller that opens beneath a folder it holds
// (openat2) finds, confines and opens a file in one step, creating it too.
// openFile answers a descriptor, or -1 with errno set; nothing is looked up
// by the path besides, so its errno alone tells the last error: ENOENT the
// file is missing (ERROR_FILE_NOT_FOUND), ENOTDIR a folder on its way
// (ERROR_PATH_NOT_FOUND), EACCES a path refused. A path that ends in a
// separator is asked for with O_PATH, to tell a directory (access denied)
// from nothing (an invalid name).
using FileOpener = std::function<int(const std::string& path, int flags, unsigned int mode)>;
HANDLE createFileThrough(const FileOpener& openFile, LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes);

}  // namespace win32

// Synchronous reads and writes at the current position; lpOverlapped must be
// null. ReadFile at the end of the file succeeds with 0 bytes.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Moves the position. With lpDistanceToMoveHigh the distance is 64 bits and
// the high word of the new position is written back there. Failure answers
// INVALID_SET_FILE_POINTER with a last error other than 0 (a negative position
// is ERROR_NEGATIVE_SEEK); a success whose low word happens to be 0xFFFFFFFF
// sets the last error to 0.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                      PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
// The file ends at the current position: cut there, or grown with zero
// bytes up to it. The handle must be open for writing.
BOOL SetEndOfFile(HANDLE hFile);
// The file's written data and size on the disk (fsync) before it answers.
BOOL FlushFileBuffers(HANDLE hFile);

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
// Creation, last-access and last-write times (UTC); any pointer may be null.
// Linux keeps no creation time: the status-change time stands for it (the
// birth time where the file system records one).
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);

// The attribute bits above, or INVALID_FILE_ATTRIBUTES with the last error set.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// One directory; an existing one fails with ERROR_ALREADY_EXISTS, a missing
// parent with ERROR_PATH_NOT_FOUND. lpSecurityAttributes is ignored.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// An empty directory only (ERROR_DIR_NOT_EMPTY); a symbolic link to a
// directory is removed as the link (never followed).
BOOL RemoveDirectoryA(LPCSTR lpPathName);
// A file, or a symbolic link as the link itself. A directory fails with
// ERROR_ACCESS_DENIED, so does a read-only file (FILE_ATTRIBUTE_READONLY).
BOOL DeleteFileA(LPCSTR lpFileName);
// Copies the content and the permission bits and keeps the last-write time.
// bFailIfExists: an existing target fails with ERROR_FILE_EXISTS and is left
// as it was. Without it an existing file is overwritten (a read-only target
// fails with ERROR_ACCESS_DENIED). A directory as source or target fails.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// Moves a file or directory. An existing target fails with
// ERROR_ALREADY_EXISTS, whatever the flags (renameat2 RENAME_NOREPLACE: no
// window in which it could be replaced); a move to another file system fails
// with ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);

namespace win32 {

// Beyond Win32: CreateDirectoryA, RemoveDirectoryA, DeleteFileA,
// MoveFileExA and CopyFileA on entries named in folders the caller holds
// open (a descriptor; O_PATH will do), for a caller that resolves its paths
// itself beneath a folder of its own: the entry is the one in that folder,
// whatever happened meanwhile to the path that led there. The name is one
// name as the disk holds it (UTF-8), no separator. The rules and last errors
// are the calls' own, except that a missing entry is ERROR_FILE_NOT_FOUND
// (its folder is there) and that a symbolic link is never followed:
// removeDirectoryAt refuses one (ERROR_DIRECTORY: whether it leads to a
// directory is for the caller to find out, beneath its own folder), while
// deleteFileAt and moveFileAt act on the link itself, and copyFileAt takes
// neither a link as its source nor one as its target (ERROR_ACCESS_DENIED).
// createDirectoryAt's mode, as CreateDirectoryA makes every directory
// (less the process's umask); a caller may ask for fewer bits.
constexpr unsigned int DEFAULT_DIRECTORY_MODE = 0777;
BOOL createDirectoryAt(int folder, const char* name, unsigned int mode = DEFAULT_DIRECTORY_MODE);
BOOL removeDirectoryAt(int folder, const char* name);
BOOL deleteFileAt(int folder, const char* name);
BOOL moveFileAt(int fromFolder, const char* fromName, int toFolder, const char* toName);
BOOL copyFileAt(int fromFolder, const char* fromName, int toFolder, const char* toName, BOOL bFailIfExists);

}  // namespace win32

// Directory scans. The last part of the path may hold the wildcards "*" and
// "?" with the Win32 rules ("*.*" is every name, "*." a name without a dot, a
// "?" before a dot or the end may also match nothing); the parts before it may
// not. "." and ".." come first in a directory that is not the drive root, as
// Win32 reports them. Names are compared case-sensitively. A name without a
// Shift_JIS form is skipped. No match: INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a missing directory).
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

namespace win32 {

// Beyond Win32: the mode (st_mode: type and permission bits) of the entry
// a directory scan handed out last, from the status the scan read for it:
// what a link leads to where it leads somewhere, else the entry's own, as
// GetFileSecurityA makes its descriptor from. A listing that shows them
// reads each entry's status once. False with ERROR_INVALID_HANDLE for a
// handle that is no scan.
bool foundFileMode(HANDLE hFindFile, unsigned int& mode);
// Beyond Win32: the rest of a scan taken by one holder, its handle looked
// up once rather than at every entry (a listing of a large folder takes
// thousands). The handle stays the caller's to close with FindClose; the
// holder is dropped after it. Threads: as FindNextFileA.
class FindScan {
public:
    // A handle that is no scan gives a holder whose next answers false.
    explicit FindScan(HANDLE hFindFile);
    // FindNextFileA and foundFileMode together: modeKnown false (mode 0)
    // where the scan read no status (a listing of names alone).
    bool next(WIN32_FIND_DATAA& data, unsigned int& mode, bool& modeKnown);
    // foundFileAccess for the entry handed out last.
    bool access(int how);

private:
    std::shared_ptr<HandleObject> scan_;
};

// Beyond Win32: whether the process may access the entry a scan of a
// directory (wildcards) handed out last, as faccessat(2) with AT_EACCESS
// answers for how (R_OK, W_OK, X_OK), looked up by its name in the
// directory the scan holds open; a link itself, not what it leads to.
// False too for a scan of one name.
bool foundFileAccess(HANDLE hFindFile, int how);

// Beyond Win32: FindFirstFileA for a listing of names alone. The entries
// of a directory are handed out (FindNextFileA, FindClose as usual) without
// their status: the name is set, the attributes, times and size are 0, and
// an entry removed meanwhile may still be named. A scan of one name, or of
// a directory whose entries the process may not look up, reads each status
// as FindFirstFileA does.
HANDLE findFirstFileName(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);

// Beyond Win32: FindFirstFileA in a folder the caller holds open (a
// descriptor; O_PATH will do). pattern is the last part FindFirstFileA
// takes, as the disk holds it (UTF-8): with wildcards the folder's
// entries that match, "." and ".." first except in the drive's root; a
// plain name that one entry, a link as the link. The descriptor stays the
// caller's: the scan opens its own. namesOnly as findFirstFileName.
HANDLE findFirstFileIn(int folder, const char* pattern, LPWIN32_FIND_DATAA lpFindFileData, bool namesOnly = false);

}  // namespace win32

// The absolute Win32 form ("C:\dir\file") of a path against the current
// directory, "." and ".." resolved; the file need not exist. A path ending in a
// separator keeps one. Answers the length without the terminator, or the buffer
// size needed (terminator included) when nBufferLength is too small; 0 on
// failure. lpFilePart, when not null, gets the start of the last part (null
// when the path ends in a separator).
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);

// "C:" and the process's working directory with backslashes ("C:\" at the
// root). Same length conventions as GetFullPathNameA. A working directory
// without a Shift_JIS form fails with ERROR_NO_UNICODE_TRANSLATION.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// The program's own file (/proc/self/exe) in the Win32 form, also after the
// file has been removed while the program runs. hModule must be null (the
// program itself). Cut to the buffer with ERROR_INSUFFICIENT_BUFFER
// when it does not fit, as Win32 does; the length copied otherwise.
DWORD GetModuleFileNameA(HANDLE hModule, LPSTR lpFilename, DWORD nSize);

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19
#endif
#ifndef ERROR_HANDLE_EOF
#define ERROR_HANDLE_EOF 38
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31
#endif
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4
#endif
