#pragma once
// Lexical work on Win32 path texts in the thread's name encoding (Shift_JIS,
// or UTF-8: see win32/names.h), shared by the path and file calls. A
// double-byte character is one unit: its trail byte is never taken for a
// separator.
#include <string>
#include <string_view>
#include <vector>

namespace win32::detail {

bool isLeadByte(unsigned char byte);
bool isSeparator(char c);  // "\" or "/"
bool isAsciiLetter(char c);

// Byte offsets where the characters of a text begin (a lead byte at the very
// end stands alone).
std::vector<std::size_t> characterStarts(std::string_view text);

enum class PathKind {
    Relative,         // name\name
    DriveRelative,    // C:name (relative to the current directory of drive C)
    DriveAbsolute,    // C:\name
    Rooted,           // \name
    Network,          // \\server\share
};

struct ParsedPath {
    PathKind kind = PathKind::Relative;
    char drive = 0;                     // the letter as written, or 0
    std::vector<std::string> segments;  // between separators; empty ones kept
    bool trailingSeparator = false;     // the text ended with a separator
};

// Splits a path at "\" and "/" (character-aware). The empty text gives a
// Relative path without segments.
ParsedPath parsePath(std::string_view text);

// Drops "." segments and lets ".." take away the name before it (and any
// empty segments between). Above the start of an absolute path ".." is
// dropped; a relative path keeps it.
// When the last segment was "." or "..", the trailing separator goes.
void resolveDots(ParsedPath& path);

// Joins with backslashes: the prefix of the kind ("C:\", "C:", "\", "\\"),
// the segments, and one trailing "\" when the path had one and holds a segment.
std::string joinPath(const ParsedPath& path);

}  // namespace win32::detail
