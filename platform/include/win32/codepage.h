#pragma once
// Code page 932 (Shift_JIS) as the whole system uses it. One table serves the
// library's codec and the platform's edges (file names, window texts): the
// UTF-16 to Shift_JIS table is generated data, the reverse is its inverse.
#include <string>
#include <string_view>
#include <win32/types.h>

namespace win32::cp932 {

// The Shift_JIS bytes of one UTF-16 code unit: 1 or 2 bytes packed as
// 0x00XX or 0xLLTT; -1 when the unit has no Shift_JIS form.
int fromUnit(WCHAR unit);

// The UTF-16 code unit of one Shift_JIS character (single byte, or a lead
// byte followed by a trail byte packed as 0xLLTT); -1 when it has none.
int toUnit(unsigned code);

// Whole texts. Strict: false (and out unspecified) when any character has no
// mapping or a double-byte character is cut short; no best-fit guessing.
bool toUtf16(std::string_view sjis, std::u16string& out);
bool fromUtf16(std::u16string_view utf16, std::string& out);
bool toUtf8(std::string_view sjis, std::string& out);
bool fromUtf8(std::string_view utf8, std::string& out);

}  // namespace win32::cp932
