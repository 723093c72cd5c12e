#pragma once
// Window texts cross to GTK as UTF-8 and are kept in the core as their
// original Shift_JIS bytes. Offsets cross too: the core counts bytes of
// Shift_JIS (a double-byte character is two), GTK counts characters.
#include <string>

namespace win32::gtkview {

// Never fails: a byte sequence without a Unicode form shows as U+FFFD.
std::string toUtf8(const std::string& sjis);
// Characters that have no Shift_JIS form are dropped.
std::string toSjis(const std::string& utf8);
// A window text as GTK shows it: CR LF and lone CRs become LF.
std::string displayText(const std::string& sjis);
// "&x" marks a mnemonic in Win32 and "&&" is a plain "&"; GTK marks it "_x".
std::string mnemonicText(const std::string& sjis);
// Removes the mnemonic marks (for texts GTK shows without mnemonics).
std::string plainText(const std::string& sjis);
// Character index of a Shift_JIS byte offset, and the other way round, for
// the text as the core holds it (CR LF counting as one character in GTK).
int charIndexOf(const std::string& sjis, size_t byteOffset);
size_t byteOffsetOf(const std::string& sjis, int charIndex);

}  // namespace win32::gtkview
