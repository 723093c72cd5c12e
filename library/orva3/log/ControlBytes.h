#pragma once
// What a record shows of a value: every byte below 0x20 and 0x7F (a line
// break, a tab, ESC, DEL) as "\x" and two upper-case digits, so that no
// value breaks a record into lines or puts a terminal sequence into what an
// administrator reads with cat or less -R. Shift_JIS never uses these bytes
// inside a character (trail bytes are 0x40-0x7E and 0x80-0xFC), so the scan
// goes byte by byte; a value without them is appended as it is, in one pass.
#include <string>
#include <string_view>

namespace orva3::log {

class ControlBytes {
public:
    ControlBytes() = delete;

    // The text appended to out with its control bytes escaped.
    static void appendEscaped(std::string& out, std::string_view text);
};

}  // namespace orva3::log
