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

// One name of the thread's encoding onto the end of a Linux path.
bool appendLinuxName(std::string_view name, std::string& linuxPath) {
    if (threadNameEncoding() == NameEncoding::Utf8) {
        if (!utf8::isValid(name)) return false;
        linuxPath.append(name);
        return true;
    }
    return cp932::appendUtf8(name, linuxPath);
}

}  // namespace

DWORD resolveLinuxPath(const char* sjisPath, std::string& linuxPath, bool* trailingSeparator) {
    if (sjisPath == nullptr || *sjisPath == '\0') return ERROR_PATH_NOT_FOUND;
    const std::string_view text(sjisPath);
    // The kind of path, as parsePath tells it, and where its names begin.
    std::size_t pos = 0;
    bool fromWorkingDirectory = true;
    if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        if (text[0] != 'C' && text[0] != 'c') return ERROR_PATH_NOT_FOUND;
        pos = 2;
        if (pos < text.size() && isSeparator(text[pos])) {
            fromWorkingDirectory = false;
            ++pos;
        }
    } else if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        return ERROR_PATH_NOT_FOUND;  // a network path
    } else if (isSeparator(text[0])) {
        fromWorkingDirectory = false;
        pos = 1;
    }
    // The names go straight onto the answer, each after a "/"; ".." takes
    // the last one away again. The answer holds UTF-8, where "/" is never
    // part of a character, so the last name begins after the last "/".
    linuxPath.clear();
    if (fromWorkingDirectory) {
        if (!workingDirectory(linuxPath)) return errorFromErrno(errno);
        if (linuxPath == "/") linuxPath.clear();
    }
    bool lastWasSeparator = false;
    std::size_t nameStart = pos;
    for (std::size_t i = pos; i <= text.size();) {
        const bool atEnd = i == text.size();
        if (!atEnd && !isSeparator(text[i])) {
            i += isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            lastWasSeparator = false;
            continue;
        }
        const std::string_view name = text.substr(nameStart, i - nameStart);
        if (name == "..") {
            const std::size_t slash = linuxPath.rfind('/');
            linuxPath.resize(slash == std::string::npos ? 0 : slash);
        } else if (!name.empty() && name != ".") {
            linuxPath.push_back('/');
            if (!appendLinuxName(name, linuxPath)) return ERROR_NO_UNICODE_TRANSLATION;
        }
        if (atEnd) break;
        lastWasSeparator = true;
        nameStart = ++i;
    }
    if (linuxPath.empty()) linuxPath = "/";
    if (trailingSeparator != nullptr) *trailingSeparator = lastWasSeparator && pos < text.size();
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
