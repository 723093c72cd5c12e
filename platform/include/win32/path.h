#pragma once
// Path calls of our Win32 stand-in, and the one place where a Win32 path turns
// into a Linux one.
//
// The virtual drive "C:\" is "/". Texts are Shift_JIS; they are decoded before
// any separator is looked for, since 0x5C can be the trail byte of a
// double-byte character ("表" is 95 5C).
#include <string>
#include <string_view>
#include <win32/types.h>

// A file or directory exists at the path (symbolic links followed).
BOOL PathFileExistsA(LPCSTR pszPath);
// Nonzero (FILE_ATTRIBUTE_DIRECTORY) when the path names a directory.
BOOL PathIsDirectoryA(LPCSTR pszPath);
// Lexical tests, nothing is looked up on disk. Relative: no drive ("x:") and
// no leading "\" or "/". Root, with backslashes only (a lone "/" is no root):
// "\", "X:\", "\\", "\\server", "\\server\" and "\\server\share".
BOOL PathIsRelativeA(LPCSTR pszPath);
BOOL PathIsRootA(LPCSTR pszPath);
// Resolves "." and ".." segments of a path into pszBuf (MAX_PATH bytes at
// least), lexically: "\" and "/" both separate and come out as "\"; ".."
// never climbs above a drive root or a leading separator (a relative path
// keeps its leading ".."); a doubled separator stays, but ".." goes past it
// to the name before, as the file calls resolve it; a
// trailing separator stays unless the path ends in "." or "..". Names made of
// other runs of dots are names. A result that would not fit in MAX_PATH fails
// (FALSE, ERROR_FILENAME_EXCED_RANGE) with pszBuf left empty.
BOOL PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath);
// Removes one trailing "\" unless the path is a root; answers a pointer to the
// terminator of the result, or to its last character when nothing was removed.
LPSTR PathRemoveBackslashA(LPSTR pszPath);

namespace win32 {

// The Linux form of a Win32 path, UTF-8, for code that opens files itself
// (Xerces, log4cpp): absolute, resolved exactly as the file calls resolve it
// (the drive "C:" is "/", "\" and "/" separate, a relative path is taken
// against the working directory now, "." and ".." resolved lexically). False,
// with the last error set (ERROR_PATH_NOT_FOUND for an empty path, another
// drive or a network path; ERROR_NO_UNICODE_TRANSLATION for bytes that are
// not Shift_JIS), when there is no such form.
bool toLinuxPath(std::string_view sjisPath, std::string& utf8);

// The Win32 form of an absolute Linux path ("/srv/x" -> "C:\srv\x", "/" ->
// "C:\"), Shift_JIS. False with ERROR_NO_UNICODE_TRANSLATION for a name
// without a Shift_JIS form, ERROR_INVALID_NAME for a name holding a "\", or
// ERROR_INVALID_PARAMETER for a path that is not absolute.
bool fromLinuxPath(std::string_view utf8Path, std::string& sjis);

// The Win32 form of a path with its symbolic links resolved: the deepest part
// of it that exists is replaced by its real path (realpath), and the rest is
// appended as it stands, "." and ".." resolved lexically first. For checks
// that a path stays inside a folder whatever links lie on the way. False with
// the last error set as toLinuxPath and fromLinuxPath set it.
bool resolveLinks(std::string_view sjisPath, std::string& sjisResolved);

}  // namespace win32
