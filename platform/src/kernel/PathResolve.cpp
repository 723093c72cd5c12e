// Where a Win32 path becomes a Linux one, and back.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

#include "FileInternal.h"
#include "PathLexical.h"

namespace win32::detail {

namespace {

void splitLinux(std::string_view text, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool workingDirectory(std::string& out) {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            out = buffer.data();
            return true;
        }
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

DWORD resolveLinuxPath(const char* sjisPath, std::string& linuxPath, bool* trailingSeparator) {
    if (sjisPath == nullptr || *sjisPath == '\0') return ERROR_PATH_NOT_FOUND;
    ParsedPath parsed = parsePath(sjisPath);
    bool fromWorkingDirectory = false;
    switch (parsed.kind) {
    case PathKind::Network:
        return ERROR_PATH_NOT_FOUND;
    case PathKind::DriveAbsolute:
    case PathKind::DriveRelative:
        if (parsed.drive != 'C' && parsed.drive != 'c') return ERROR_PATH_NOT_FOUND;
        fromWorkingDirectory = parsed.kind == PathKind::DriveRelative;
        break;
    case PathKind::Relative:
        fromWorkingDirectory = true;
        break;
    case PathKind::Rooted:
        break;
    }
    std::vector<std::string> names;
    if (fromWorkingDirectory) {
        std::string cwd;
        if (!workingDirectory(cwd)) return errorFromErrno(errno);
        splitLinux(cwd, names);
    }
    for (const std::string& segment : parsed.segments) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        std::string utf8;
        if (!linuxNameOf(segment, utf8)) return ERROR_NO_UNICODE_TRANSLATION;
        names.push_back(std::move(utf8));
    }
    linuxPath.clear();
    for (const std::string& name : names) {
        linuxPath.push_back('/');
        linuxPath += name;
    }
    if (linuxPath.empty()) linuxPath = "/";
    if (trailingSeparator != nullptr) *trailingSeparator = parsed.trailingSeparator;
    return ERROR_SUCCESS;
}

bool resolveOrFail(const char* sjisPath, std::string& linuxPath, bool* trailingSeparator) {
    DWORD error = resolveLinuxPath(sjisPath, linuxPath, trailingSeparator);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    return true;
}

bool sjisFromUtf8Exact(std::string_view utf8, std::string& sjis) {
    std::string back;
    return cp932::fromUtf8(utf8, sjis) && cp932::toUtf8(sjis, back) && back == utf8;
}

bool linuxNameOf(std::string_view name, std::string& linuxName) {
    if (threadNameEncoding() == NameEncoding::Utf8) {
        if (!utf8::isValid(name)) return false;
        linuxName.assign(name);
        return true;
    }
    return cp932::toUtf8(name, linuxName);
}

bool nameFromLinux(std::string_view linuxName, std::string& name) {
    if (threadNameEncoding() == NameEncoding::Utf8) {
        name.assign(linuxName);
        return true;
    }
    return sjisFromUtf8Exact(linuxName, name);
}

DWORD copyOut(const std::string& text, LPSTR buffer, DWORD bufferLength) {
    if (buffer == nullptr || bufferLength <= text.size()) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace win32::detail

namespace win32 {

bool toLinuxPath(std::string_view sjisPath, std::string& utf8) {
    std::string text(sjisPath);
    if (text.size() != std::strlen(text.c_str())) {  // an embedded NUL
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return detail::resolveOrFail(text.c_str(), utf8);
}

bool fromLinuxPath(std::string_view utf8Path, std::string& sjis) {
    if (utf8Path.empty() || utf8Path.front() != '/') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (utf8Path.find('\\') != std::string_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string converted;
    if (!detail::nameFromLinux(utf8Path, converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    // "/" (0x2F) is never a trail byte, so it can be replaced byte by byte;
    // the last byte of the result may be a trail byte 0x5C, so separators
    // are tracked apart from it.
    std::string result = "C:";
    bool pendingSeparator = false;
    for (char c : converted) {
        if (c == '/') {
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator) result.push_back('\\');
        pendingSeparator = false;
        result.push_back(c);
    }
    if (result.size() == 2) result.push_back('\\');
    sjis = std::move(result);
    return true;
}

bool resolveLinks(std::string_view sjisPath, std::string& sjisResolved) {
    std::string linuxPath;
    if (!toLinuxPath(sjisPath, linuxPath)) return false;
    // Walk up to the deepest part that exists; what lies below it is kept.
    std::string existing = linuxPath;
    std::string rest;
    char real[PATH_MAX];
    while (::realpath(existing.c_str(), real) == nullptr) {
        if (existing == "/") {
            SetLastError(detail::errorFromErrno(errno));
            return false;
        }
        std::size_t slash = existing.find_last_of('/');
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    std::string resolved = real;
    if (resolved == "/" && !rest.empty()) resolved.clear();
    return fromLinuxPath(resolved + rest, sjisResolved);
}

}  // namespace win32
