// The Path* tests and texts: PathFileExistsA, PathIsDirectoryA,
// PathIsRelativeA, PathIsRootA, PathCanonicalizeA, PathRemoveBackslashA.
#include <sys/stat.h>

#include <cstring>
#include <win32/file.h>
#include <win32/path.h>

#include "FileInternal.h"
#include "PathLexical.h"

using win32::detail::isAsciiLetter;
using win32::detail::isSeparator;

BOOL PathFileExistsA(LPCSTR pszPath) {
    std::string path;
    if (!win32::detail::resolveOrFail(pszPath, path)) return FALSE;
    struct stat status;
    // stat follows links, so a link whose target is gone counts as missing.
    if (::stat(path.c_str(), &status) != 0) {
        win32::detail::failWithErrno(errno, path);
        return FALSE;
    }
    return TRUE;
}

BOOL PathIsDirectoryA(LPCSTR pszPath) {
    std::string path;
    if (!win32::detail::resolveOrFail(pszPath, path)) return FALSE;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        win32::detail::failWithErrno(errno, path);
        return FALSE;
    }
    // The answer for a directory is the attribute bit, not TRUE, so callers must test for nonzero.
    // A plain file gives FALSE without a last error being set here.
    return S_ISDIR(status.st_mode) ? static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY) : FALSE;
}

// Judges by the first two characters only: "C:name" counts as not relative although it depends on
// the working directory, and a null or empty text counts as relative.
BOOL PathIsRelativeA(LPCSTR pszPath) {
    if (pszPath == nullptr || *pszPath == '\0') return TRUE;
    if (isSeparator(pszPath[0])) return FALSE;
    if (isAsciiLetter(pszPath[0]) && pszPath[1] == ':') return FALSE;
    return TRUE;
}

BOOL PathIsRootA(LPCSTR pszPath) {
    if (pszPath == nullptr || *pszPath == '\0') return FALSE;
    std::string_view text(pszPath);
    // Only backslashes count in these tests, so "/" and "C:/" are no roots.
    if (text == "\\") return TRUE;
    if (text.size() == 3 && isAsciiLetter(text[0]) && text[1] == ':' && text[2] == '\\') return TRUE;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        // "\\server" and "\\server\share": at most one more backslash, and
        // only between two names or at the very end.
        std::string_view rest = text.substr(2);
        int separators = 0;
        std::size_t lastSeparator = 0;
        for (std::size_t start : win32::detail::characterStarts(rest)) {
            if (rest[start] == '\\') {
                ++separators;
                lastSeparator = start;
            }
        }
        if (separators == 0) return TRUE;
        // In "\\a\b" the one backslash sits at offset 1 of rest and passes; "\\\a" has it at 0,
        // with no name before it, and fails.
        if (separators > 1 || lastSeparator == 0) return FALSE;
        return TRUE;
    }
    return FALSE;
}

BOOL PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath) {
    if (pszBuf == nullptr || pszPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win32::detail::ParsedPath parsed = win32::detail::parsePath(pszPath);
    win32::detail::resolveDots(parsed);
    std::string result = win32::detail::joinPath(parsed);
    // A path can cancel out to nothing, as "a\.." does, and then becomes "\"; an empty input stays
    // empty.
    if (result.empty() && *pszPath != '\0') result.assign(1, '\\');
    // The size of pszBuf is not passed, so it must have room for MAX_PATH bytes, the terminator
    // included.
    if (result.size() >= MAX_PATH) {
        pszBuf[0] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::memcpy(pszBuf, result.c_str(), result.size() + 1);
    return TRUE;
}

LPSTR PathRemoveBackslashA(LPSTR pszPath) {
    if (pszPath == nullptr) return nullptr;
    std::size_t length = std::strlen(pszPath);
    if (length == 0) return pszPath;
    // The last character, not the last byte: "表" ends in the byte 0x5C.
    std::size_t last = win32::detail::characterStarts(std::string_view(pszPath, length)).back();
    // After a removal the result points at the new terminator; when nothing is removed, as for the
    // root "C:\", it points at the last character.
    if (pszPath[last] == '\\' && last + 1 == length && !PathIsRootA(pszPath)) {
        pszPath[last] = '\0';
        return pszPath + last;
    }
    return pszPath + last;
}
