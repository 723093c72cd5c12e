#pragma once
// The encoding of the file names a thread hands the layer, in the place of
// Win32's active code page but per thread: Shift_JIS, as the whole system
// speaks it, or UTF-8, the disk's own bytes, for a session whose client
// speaks UTF-8. Every name conversion of the layer (paths to Linux, scans
// and real paths back) follows the calling thread's choice, and so does the
// lexical path work that steps over double-byte characters: in UTF-8 no
// byte of a multi-byte character is ever an ASCII separator.
//
// A thread starts with the encoding of the thread that created it (a
// session's data thread works on the session's names), the first one with
// Shift_JIS.
//
// In UTF-8 a path going to the disk must be valid UTF-8 (strict: no
// overlong forms, no encoded surrogates, nothing past U+10FFFF), else it
// fails as ERROR_NO_UNICODE_TRANSLATION; names coming back are the disk's
// bytes as they are, valid or not, and the caller decides how to show them.
#include <cstddef>
#include <string_view>

namespace win32 {

enum class NameEncoding { ShiftJis, Utf8 };

NameEncoding threadNameEncoding();
void setThreadNameEncoding(NameEncoding encoding);

// Sets the calling thread's encoding for the life of the object, then puts
// back the one before.
class ScopedNameEncoding {
public:
    explicit ScopedNameEncoding(NameEncoding encoding) : previous_(threadNameEncoding()) {
        setThreadNameEncoding(encoding);
    }
    ~ScopedNameEncoding() { setThreadNameEncoding(previous_); }
    ScopedNameEncoding(const ScopedNameEncoding&) = delete;
    ScopedNameEncoding& operator=(const ScopedNameEncoding&) = delete;

private:
    NameEncoding previous_;
};

}  // namespace win32

namespace win32::utf8 {

// The length of the well-formed UTF-8 character at text[at] (1-4) with its
// code point, or 0 when the bytes there are no such character (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut
// short).
std::size_t decode(std::string_view text, std::size_t at, char32_t& codePoint);

// Every byte belongs to a well-formed character.
bool isValid(std::string_view text);

}  // namespace win32::utf8
