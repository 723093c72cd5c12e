#pragma once
// Client text (a UTF-8 or Shift_JIS session's names, paths and lines) as
// the log and the windows show it: Shift_JIS that every strict decoder reads
// (`iconv -f SHIFT_JIS` of the log never stops), nothing dropped, nothing
// garbled. A character without such a form is written as "\u+" and its code
// point in upper-case hexadecimal, at least four digits ("\u+00E9",
// "\u+1F600"); a byte that begins no character of its encoding as "\x" and
// two digits ("\x85"). The C1 controls U+0080-U+009F are escapes too
// ("\u+0085" from UTF-8, "\x80" for a lone Shift_JIS byte that the table
// reads as one). JIS X 0201 and JIS X 0208 characters stay as they
// are; the extensions of the system's table beyond them (circled numbers,
// the NEC and IBM rows, JIS X 0213) are written as escapes here, since strict
// decoders reject them.
#include <string>
#include <string_view>

namespace orva3::convert {

class CodecShownText {
public:
    // UTF-8 text (invalid bytes allowed) as shown text.
    static std::string fromUtf8(std::string_view text);
    // Shift_JIS text (bytes outside the system's table allowed) as shown
    // text.
    static std::string fromShiftJis(std::string_view text);
    // The same appended to out (what it held stays).
    static void appendFromShiftJis(std::string& out, std::string_view text);
    // One of the two, by the session's encoding.
    static std::string fromSession(std::string_view text, bool utf8);
    // The text is its own shown form in either encoding: printable ASCII
    // only. Most lines and replies are, and need no conversion.
    static bool isShownAsItself(std::string_view text);
    // UTF-8 for the wire: each byte that begins no well-formed character as
    // "\xHH", the rest as it is. A name on disk that is not UTF-8 is listed
    // so to a UTF-8 client, never as broken bytes.
    static std::string escapeInvalidUtf8(std::string_view text);
};

}  // namespace orva3::convert
