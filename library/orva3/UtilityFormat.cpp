#include "orva3/UtilityFormat.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"

namespace orva3 {

namespace {

// What must stand behind a field: the format's byte (or double-byte
// character) behind the conversion letter, or the end of the text.
struct Terminator {
    int kind;
    char first;
    char second;
};

Terminator terminatorBehind(const char* format, int letterPosition)
{
    Terminator terminator{};
    terminator.kind =
        UtilityFormat::nextFormatChar(format, letterPosition + 1, terminator.first, terminator.second);
    return terminator;
}

bool isDoubleByte(const Terminator& terminator)
{
    return terminator.kind == UtilityString::KIND_LEAD;
}

// Does the terminator stand at text[position]? The end of the text stands
// for an end-of-format terminator.
bool terminatorAt(const Terminator& terminator, const char* text, int position)
{
    if (text[position] != terminator.first) {
        return false;
    }
    // A lead byte is never NUL, so the byte behind it is still in the text.
    return !isDoubleByte(terminator) || text[position + 1] == terminator.second;
}

// A run of decimal digits. Saturates instead of overflowing: an absurd
// width simply cannot be met.
int readNumber(const char* format, int& position)
{
    int value = 0;
    while (UtilityNumber::isDigit(format[position])) {
        const int digit = UtilityNumber::digitValue(format[position]);
        if (value > (std::numeric_limits<int>::max() - digit) / 10) {
            value = std::numeric_limits<int>::max();
        } else {
            value = value * 10 + digit;
        }
        ++position;
    }
    return value;
}

bool lengthFits(int kind, int length, int width, int maximum, bool numberField)
{
    switch (kind) {
    case UtilityFormat::FIELD_PLAIN:
        return !numberField || length >= 1;
    case UtilityFormat::FIELD_ZERO:
        return length == width;
    case UtilityFormat::FIELD_PLUS:
        return length >= width;
    case UtilityFormat::FIELD_MINUS:
    case UtilityFormat::FIELD_WIDTH:
        return (!numberField || length >= 1) && length <= width;
    case UtilityFormat::FIELD_RANGE:
        return length >= width && length <= maximum;
    case UtilityFormat::FIELD_HASH:
        return true;
    default:
        return false;
    }
}

bool isBlank(char byte)
{
    return byte == ' ';
}

// A number field of the letter d, i or u. Leading blanks, the sign and any
// fill count in the field's length. On success the position is put back on
// the field's last byte.
int matchNumber(const char* format, int formatPosition, const char* text, int& textPosition,
                int kind, int width, int maximum, char letter, bool skipBlanks)
{
    const bool plainD = letter == 'd';
    // "d" always checks its fill; "i" and "u" only while blank skipping is on.
    const bool checkFill = plainD || skipBlanks;
    int p = textPosition;
    int length = 0;
    int digits = 0;

    if (checkFill) {
        while (isBlank(text[p])) {
            ++p;
            ++length;
        }
    }
    bool signTaken = false;
    if (letter != 'u' && (text[p] == '-' || text[p] == '+')) {
        ++p;
        ++length;
        signTaken = true;
    }

    // Takes bytes until the field is width bytes long.
    auto fill = [&]() {
        while (length < width) {
            const char byte = text[p];
            if (!plainD && byte == '\0') {
                return false;  // would pass the end of the text
            }
            if (checkFill && !UtilityNumber::isDigit(byte) && !isBlank(byte)) {
                return false;
            }
            if (UtilityNumber::isDigit(byte)) {
                ++digits;
            }
            ++p;
            ++length;
            if (plainD && text[p] == '\0') {
                return false;
            }
        }
        return true;
    };

    if (kind == UtilityFormat::FIELD_HASH) {
        if (!fill()) {
            return 0;
        }
    } else {
        while (UtilityNumber::isDigit(text[p])) {
            ++p;
            ++length;
            ++digits;
        }
    }
    if (kind == UtilityFormat::FIELD_ZERO) {
        if (!fill()) {
            return 0;
        }
        if (!terminatorAt(terminatorBehind(format, formatPosition), text, p)) {
            return 0;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (!lengthFits(kind, length, width, maximum, true)) {
        return 0;
    }
    if (letter == 'i' && !signTaken) {
        return 0;
    }
    textPosition = p - 1;
    return 1;
}

// The shared walk of match and scan; fields is null for match.
int walk(const char* format, const char* text, std::vector<std::string>* fields)
{
    if (format == nullptr || text == nullptr) {
        return 0;
    }
    int fp = 0;
    int tp = 0;
    bool skipBlanks = true;
    while (format[fp] != '\0') {
        bool stepText = true;
        if (format[fp] != '%') {
            if (text[tp] != format[fp]) {
                return 0;
            }
        } else {
            ++fp;
            int width = 0;
            int maximum = 0;
            const int kind = UtilityFormat::parseFieldSpec(format, fp, width, maximum);
            if (kind == UtilityFormat::FIELD_ERROR) {
                return 0;
            }
            const int start = tp;
            switch (format[fp]) {
            case 'd':
            case 'i':
            case 'u':
                if (matchNumber(format, fp, text, tp, kind, width, maximum, format[fp], skipBlanks) == 0) {
                    return 0;
                }
                if (fields != nullptr) {
                    fields->emplace_back(text + start, static_cast<std::size_t>(tp - start + 1));
                }
                break;
            case 's': {
                const int result =
                    UtilityFormat::matchTextField(format, fp, text, tp, kind, width, maximum);
                if (result == 0) {
                    return 0;
                }
                if (fields != nullptr) {
                    const int length = result == 2 ? tp - start : width;
                    fields->emplace_back(text + start, static_cast<std::size_t>(length));
                }
                break;
            }
            case '%':
                if (text[tp] != '%') {
                    return 0;
                }
                if (fields != nullptr) {
                    fields->emplace_back("%");
                }
                break;
            case 'o':
            case 'f':
                // Switches, not fields: they take no byte of the text and
                // add no text.
                skipBlanks = format[fp] == 'o';
                stepText = false;
                break;
            default:
                return -1;
            }
        }
        if (!stepText) {
            ++fp;
            continue;
        }
        // A zero-width "#" field leaves the position one before its start,
        // possibly -1; that byte was passed already, so it is no NUL.
        if (format[fp] == '\0' || (tp >= 0 && text[tp] == '\0')) {
            break;
        }
        ++fp;
        ++tp;
    }
    return text[tp] == '\0' ? 1 : 0;
}

}  // namespace

std::string UtilityFormat::format(const char* format, ...)
{
    if (format == nullptr) {
        return std::string();
    }
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string result;
    if (length >= 0) {
        try {
            result.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(result.data(), result.size(), format, arguments);
            result.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            result.clear();
        }
    }
    va_end(arguments);
    return result;
}

int UtilityFormat::match(const char* format, const char* text)
{
    return walk(format, text, nullptr);
}

int UtilityFormat::scan(const char* format, const char* text, std::vector<std::string>& fields)
{
    return walk(format, text, &fields);
}

int UtilityFormat::matchString(const std::string& format, const std::string& text)
{
    return match(format.c_str(), text.c_str());
}

int UtilityFormat::scanString(const std::string& format, const std::string& text,
                              std::vector<std::string>& fields)
{
    return scan(format.c_str(), text.c_str(), fields);
}

int UtilityFormat::parseFieldSpec(const char* format, int& position, int& width, int& maximum)
{
    width = 0;
    maximum = 0;
    int kind = FIELD_PLAIN;
    switch (format[position]) {
    case '0':
        kind = FIELD_ZERO;
        break;
    case '-':
        kind = FIELD_MINUS;
        break;
    case '+':
        kind = FIELD_PLUS;
        break;
    case '#':
        kind = FIELD_HASH;
        break;
    default:
        break;
    }
    const bool flagged = kind != FIELD_PLAIN;
    if (flagged) {
        ++position;
    }
    if (!UtilityNumber::isDigit(format[position])) {
        return kind;
    }
    width = readNumber(format, position);
    if (width == 0) {
        return FIELD_ERROR;
    }
    if (flagged) {
        return kind;
    }
    if (format[position] != '-') {
        return FIELD_WIDTH;
    }
    ++position;
    maximum = readNumber(format, position);
    return maximum == 0 ? FIELD_ERROR : FIELD_RANGE;
}

int UtilityFormat::nextFormatChar(const char* format, int position, char& first, char& second)
{
    const std::string text(format);
    first = format[position];
    const int kind = UtilityString::getByteKind(text, position);
    second = kind == UtilityString::KIND_LEAD ? format[position + 1] : '\0';
    return kind;
}

int UtilityFormat::matchNumberField(const char* format, int formatPosition, const char* text,
                                    int& textPosition, int kind, int width, int maximum)
{
    return matchNumber(format, formatPosition, text, textPosition, kind, width, maximum, 'd', true);
}

int UtilityFormat::matchTextField(const char* format, int& formatPosition, const char* text,
                                  int& textPosition, int kind, int width, int maximum)
{
    const Terminator terminator = terminatorBehind(format, formatPosition);
    const int start = textPosition;

    if (kind == FIELD_HASH || kind == FIELD_ZERO) {
        for (int k = 0; k < width; ++k) {
            if (text[start + k] == '\0') {
                return 0;
            }
        }
        if (kind == FIELD_HASH) {
            // Nothing behind the field is examined.
            textPosition = start + width - 1;
            return 1;
        }
        const int behind = start + width;
        if (text[behind] == '\0' || !terminatorAt(terminator, text, behind)) {
            return 0;
        }
        // The step of the walk passes the terminator in format and text.
        formatPosition += 1;
        textPosition = behind;
        return 1;
    }

    // The field runs to the first occurrence of its terminator, searched
    // byte by byte.
    int end = start;
    if (isDoubleByte(terminator)) {
        for (;;) {
            if (text[end] == '\0' || text[end + 1] == '\0') {
                return 0;
            }
            if (text[end] == terminator.first && text[end + 1] == terminator.second) {
                break;
            }
            ++end;
        }
    } else {
        // An end-of-format terminator is met by the end of the text.
        while (text[end] != terminator.first) {
            if (text[end] == '\0') {
                return 0;
            }
            ++end;
        }
    }
    if (!lengthFits(kind, end - start, width, maximum, false)) {
        return 0;
    }
    formatPosition += 1;
    textPosition = end;
    return 2;
}

}  // namespace orva3
