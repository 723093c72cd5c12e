/*
 * Appends text to a log line in the form it is shown: plain ASCII goes through untouched, values
 * get their other bytes escaped where needed, and Shift_JIS lines become UTF-8.
 */
#include "orva3/log/RecordText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <win32/codepage.h>

#include "orva3/convert/CodecShownText.h"
#include "orva3/log/ControlBytes.h"

namespace orva3::log {

void RecordText::appendValue(std::string& out, std::string_view value)
{
    if (isPlainAscii(value)) {
        out.append(value.data(), value.size());
        return;
    }
    const std::size_t start = out.size();
    // The strict form first (it keeps control bytes as they are), then
    // its control bytes escaped where it stands.
    convert::CodecShownText::appendFromShiftJis(out, value);
    const std::string_view shown = std::string_view(out).substr(start);
    const std::size_t control = ControlBytes::firstControl(shown);
    if (control == shown.size()) return;
    // A copy is needed because shown points into out, whose bytes are cut off and written over
    // next.
    const std::string strict(shown);
    out.resize(start);
    ControlBytes::appendEscaped(out, strict);
}

void RecordText::appendUtf8(std::string& out, std::string_view shiftJis)
{
    if (isPlainAscii(shiftJis)) {
        out.append(shiftJis.data(), shiftJis.size());
        return;
    }
    const std::size_t start = out.size();
    if (win32::cp932::appendUtf8(shiftJis, out)) return;
    // Drops whatever the failed attempt appended, then retries character by character so one bad
    // byte costs only itself.
    out.resize(start);
    for (std::size_t at = 0; at < shiftJis.size();) {
        const unsigned char byte = static_cast<unsigned char>(shiftJis[at]);
        // A lead byte ending the text has no partner, so it is tried alone.
        const std::size_t length = win32::cp932::isLeadByte(byte) && at + 1 < shiftJis.size() ? 2 : 1;
        const std::size_t before = out.size();
        if (win32::cp932::appendUtf8(shiftJis.substr(at, length), out)) {
            at += length;
            continue;
        }
        out.resize(before);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
        // Skips one byte even after a failed pair: if 0x85 0x7E fails, "\x85" is written and 0x7E
        // is then tried alone, giving "~".
        ++at;
    }
}

}  // namespace orva3::log
