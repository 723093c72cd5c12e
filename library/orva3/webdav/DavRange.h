#pragma once
// A GET's Range header (RFC 9110 14.1) against the size of the file it
// asks for. One range of bytes is served as 206 with its Content-Range;
// a header that asks for several ranges, or that is not of bytes, or that
// does not parse, is ignored (the whole file, 200), as the RFC lets a
// server; a range wholly past the end is 416.
#include <cstdint>
#include <string>
#include <string_view>

namespace orva3::webdav {

struct DavRange {
    enum class Kind { WHOLE, PART, UNSATISFIABLE };
    Kind kind = Kind::WHOLE;
    // PART: the first and last byte served (inclusive).
    std::int64_t first = 0;
    std::int64_t last = -1;

    std::int64_t length() const { return last - first + 1; }

    // header: the Range header's value ("" when none); size: the file's.
    static DavRange of(std::string_view header, std::int64_t size);
    // PART's "bytes 0-99/1000"; UNSATISFIABLE's "bytes */1000".
    std::string contentRange(std::int64_t size) const;
};

}  // namespace orva3::webdav
