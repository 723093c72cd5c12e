/*
 * Splits Win32 paths into a kind, a drive letter and segments, and puts them together again
 * without touching the file system. A path goes through parsePath, then resolveDots if dots are to
 * be removed, then joinPath. Where characters begin depends on the calling thread's name encoding
 * at the time of the call, so that encoding must not change between parsing a text and scanning
 * the result.
 */
#include "PathLexical.h"

#include <win32/names.h>

namespace win32::detail {

namespace {

bool utf8Names() { return threadNameEncoding() == NameEncoding::Utf8; }

}  // namespace

bool isLeadByte(unsigned char byte) {
    // No byte of a UTF-8 character is an ASCII one: every byte stands alone.
    if (utf8Names()) return false;
    // 0xA1 to 0xDF are left out because they are single-byte katakana in Shift_JIS.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    if (utf8Names()) {
        // A character is its lead byte and the continuation bytes behind it.
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The first byte always counts as a start, even a stray continuation byte, so a text
            // that is not empty has at least one start.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
        }
        return starts;
    }
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        i += (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return starts;
}

// For example, "C:\a\\b\" gives DriveAbsolute, drive C, the segments "a", "" and "b", and a
// trailing separator.
ParsedPath parsePath(std::string_view text) {
    ParsedPath path;
    std::size_t pos = 0;
    if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        path.drive = text[0];
        pos = 2;
        if (pos < text.size() && isSeparator(text[pos])) {
            path.kind = PathKind::DriveAbsolute;
            ++pos;
        } else {
            path.kind = PathKind::DriveRelative;
        }
    } else if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        path.kind = PathKind::Network;
        pos = 2;
    } else if (!text.empty() && isSeparator(text[0])) {
        path.kind = PathKind::Rooted;
        pos = 1;
    }
    std::string_view rest = text.substr(pos);
    // A bare prefix such as "C:\" has no segments and no trailing separator: its backslash belongs
    // to the kind.
    if (rest.empty()) return path;
    std::string segment;
    bool lastWasSeparator = false;
    for (std::size_t i = 0; i < rest.size();) {
        char c = rest[i];
        // Both bytes are taken at once, so a trail byte 0x5C stays in the segment and does not
        // split it.
        if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < rest.size()) {
            segment.append(rest.substr(i, 2));
            i += 2;
            lastWasSeparator = false;
        } else if (isSeparator(c)) {
            path.segments.push_back(segment);
            segment.clear();
            ++i;
            lastWasSeparator = true;
        } else {
            segment.push_back(c);
            ++i;
            lastWasSeparator = false;
        }
    }
    if (lastWasSeparator) {
        path.trailingSeparator = true;
    } else {
        path.segments.push_back(segment);
    }
    return path;
}

void resolveDots(ParsedPath& path) {
    bool relative = path.kind == PathKind::Relative || path.kind == PathKind::DriveRelative;
    std::vector<std::string> out;
    bool endedInDots = false;
    for (const std::string& segment : path.segments) {
        // Reset for each segment, so that only the last one decides.
        endedInDots = false;
        if (segment == ".") {
            endedInDots = true;
        } else if (segment == "..") {
            endedInDots = true;
            // An empty segment (a doubled separator) is no level of its own:
            // ".." goes past it to the name before, as the system does.
            while (!out.empty() && out.back().empty()) out.pop_back();
            // A ".." already kept cannot be taken away by the next one: the relative path
            // "..\..\a" stays whole, while "a\..\..\b" becomes "..\b".
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
            } else if (relative) {
                out.push_back(segment);
            }
        } else {
            out.push_back(segment);
        }
    }
    path.segments = std::move(out);
    if (endedInDots) path.trailingSeparator = false;
}

std::string joinPath(const ParsedPath& path) {
    std::string text;
    switch (path.kind) {
    case PathKind::DriveAbsolute:
        text.push_back(path.drive);
        text += ":\\";
        break;
    case PathKind::DriveRelative:
        text.push_back(path.drive);
        text += ":";
        break;
    case PathKind::Rooted:
        text = "\\";
        break;
    case PathKind::Network:
        text = "\\\\";
        break;
    case PathKind::Relative:
        break;
    }
    for (std::size_t i = 0; i < path.segments.size(); ++i) {
        if (i > 0) text.push_back('\\');
        text += path.segments[i];
    }
    // Without segments the prefix stands alone; one more backslash would turn "C:\" into "C:\\".
    if (path.trailingSeparator && !path.segments.empty()) text.push_back('\\');
    return text;
}

}  // namespace win32::detail
