#pragma once
// printf-style text building, and the matcher / scanner that tests a text
// against a format of our own (%d %i %u %s with flags, widths and ranges)
// and cuts it into fields. Used by the FTP request and reply parsers, the
// log reader and the date parser.
//
// Outside text must never be the format of format(): pass it as a "%s"
// argument. No state; any thread may call these.
#include <string>
#include <vector>

namespace orva3 {

class UtilityFormat {
public:
    UtilityFormat() = delete;

    // Field kinds of a "%" item of a matching format.
    static constexpr int FIELD_ERROR = -1;  // width or maximum written as zero
    static constexpr int FIELD_PLAIN = 0;   // no flag, no width
    static constexpr int FIELD_ZERO = 1;    // "0" flag and width: exact width, then the terminator
    static constexpr int FIELD_PLUS = 2;    // "+" flag and width: at least width
    static constexpr int FIELD_MINUS = 3;   // "-" flag and width: at most width
    static constexpr int FIELD_WIDTH = 4;   // width only: at most width
    static constexpr int FIELD_RANGE = 5;   // width "-" maximum
    static constexpr int FIELD_HASH = 6;    // "#" flag and width: exactly width bytes

    // The whole formatted text, however long; empty when formatting fails.
    static std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // 1 the text matches, 0 it does not, -1 the format holds an unknown
    // conversion letter.
    static int match(const char* format, const char* text);
    // As match, appending one text per field to fields (never cleared; the
    // texts of the fields before a failing one stay).
    static int scan(const char* format, const char* text, std::vector<std::string>& fields);
    static int matchString(const std::string& format, const std::string& text);
    static int scanString(const std::string& format, const std::string& text,
                          std::vector<std::string>& fields);

    // Steps of match and scan.

    // Reads flag, width and maximum behind "%"; leaves position on the
    // conversion letter.
    static int parseFieldSpec(const char* format, int& position, int& width, int& maximum);
    // Byte kind (UtilityString::getByteKind) of the format byte at position;
    // second is the next byte for a lead byte, else 0.
    static int nextFormatChar(const char* format, int position, char& first, char& second);
    // A "%d" field; on success textPosition is on its last byte. 1 or 0.
    static int matchNumberField(const char* format, int formatPosition, const char* text,
                                int& textPosition, int kind, int width, int maximum);
    // A "%s" field. 0 failed; 1 matched, textPosition on the field's last
    // byte (or behind a "0" flag's fixed width); 2 matched, textPosition on
    // the terminator. formatPosition may move onto the terminator.
    static int matchTextField(const char* format, int& formatPosition, const char* text,
                              int& textPosition, int kind, int width, int maximum);
};

}  // namespace orva3
