#pragma once
// Code page 932 (Shift_JIS) as the whole system uses it. One table serves the
// library's codec and the platform's edges (file names, window texts): the
// UTF-16 to Shift_JIS table is generated data, the reverse is its inverse.
//
// Reverse direction: where several units share one code, the code reads back
// as the unit Windows reads it as: 0x5C is U+005C (not the yen sign), 0x8160
// U+FF5E, 0x8191/0x8192/0x81CA the fullwidth U+FFE0/U+FFE1/U+FFE2 (not the
// Latin-1 cent, pound and not signs), 0x83B0/0x83CA the Greek letters (not
// n-ary sum or micro). Codes whose unit the table leaves out read as nothing.
// The terminator U+0000 and byte 0x00 have no mapping: a text holding one
// fails to convert, so a name never reaches POSIX cut short.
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

// True for the bytes that begin a two-byte character (0x81-0x9F, 0xE0-0xFC).
bool isLeadByte(unsigned char byte);

// Whole texts. Strict: false (and out unspecified) when any character has no
// mapping or a double-byte character is cut short; no best-fit guessing.
// UTF-8 goes through UTF-16: malformed or overlong UTF-8, encoded surrogates
// and characters beyond U+FFFF fail.
bool toUtf16(std::string_view sjis, std::u16string& out);
bool fromUtf16(std::u16string_view utf16, std::string& out);
bool toUtf8(std::string_view sjis, std::string& out);
// toUtf8 onto the end of out (what it held stays); false as toUtf8, out
// then holding part of the text.
bool appendUtf8(std::string_view sjis, std::string& out);
bool fromUtf8(std::string_view utf8, std::string& out);

// As fromUtf8, and false as well when the Shift_JIS would not read back as
// the same UTF-8 (a unit that shares its code, e.g. U+00A5 as 0x5C). For
// names found on disk: such a name could not be opened again by its text.
bool fromUtf8Reversible(std::string_view utf8, std::string& out);

}  // namespace win32::cp932

// The ANSI code page is 932 here. Converts byteCount bytes (-1: up to and
// with the terminating zero) into wide; wideCount 0 asks for the size
// needed. Answers the units written (or needed); 0 with
// ERROR_INSUFFICIENT_BUFFER when they do not fit, ERROR_NO_UNICODE_TRANSLATION
// for bytes that are not Shift_JIS (strict, as everywhere in the layer),
// ERROR_INVALID_PARAMETER for another code page.
#define CP_ACP 0
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int byteCount, WCHAR* wide, int wideCount);
