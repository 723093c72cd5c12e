/*
 * Turns a Range header's text into the byte positions to serve, or into a refusal. The result
 * starts as WHOLE, and a syntax test that fails returns it as it stands. A well-formed range is
 * then compared with the file's size, which makes it PART or UNSATISFIABLE, and contentRange
 * writes the answer's header value from those fields.
 */
#include "orva3/webdav/DavRange.h"

#include <limits>

namespace orva3::webdav {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Decimal digits alone, no sign, within int64; false otherwise.
bool number(std::string_view text, std::int64_t& value)
{
    if (text.empty()) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tested before the multiplication, as signed overflow is undefined: after
        // 922337203685477580 a 7 still fits, an 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

DavRange DavRange::of(std::string_view header, std::int64_t size)
{
    DavRange range;
    header = trimmed(header);
    constexpr std::string_view UNIT = "bytes=";
    if (header.size() <= UNIT.size()) return range;
    for (std::size_t i = 0; i < UNIT.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != UNIT[i]) return range;
    }
    const std::string_view spec = trimmed(header.substr(UNIT.size()));
    // Several ranges: served whole rather than as multipart.
    if (spec.find(',') != std::string_view::npos) return range;
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return range;
    const std::string_view from = trimmed(spec.substr(0, dash));
    const std::string_view to = trimmed(spec.substr(dash + 1));
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (from.empty()) {
        // The last N bytes.
        if (!number(to, last)) return range;
        if (last == 0 || size == 0) {
            range.kind = Kind::UNSATISFIABLE;
            return range;
        }
        range.kind = Kind::PART;
        // A suffix longer than the file starts at 0: of 1000 bytes, "-200" gives 800 to 999 and
        // "-5000" gives 0 to 999.
        range.first = last >= size ? 0 : size - last;
        range.last = size - 1;
        return range;
    }
    if (!number(from, first)) return range;
    if (to.empty()) {
        last = size - 1;
    } else {
        if (!number(to, last) || last < first) return range;
        if (last > size - 1) last = size - 1;
    }
    // For an empty file last is -1 by now, and first, at least 0, always ends here.
    if (first >= size) {
        range.kind = Kind::UNSATISFIABLE;
        return range;
    }
    range.kind = Kind::PART;
    range.first = first;
    range.last = last;
    return range;
}

// Meant for PART and UNSATISFIABLE: a WHOLE range still has last at -1, which would be written as
// it is.
std::string DavRange::contentRange(std::int64_t size) const
{
    if (kind == Kind::UNSATISFIABLE) return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

}  // namespace orva3::webdav
