#include "orva3/ftp/ResponseFtp.h"

#include <charconv>
#include <utility>
#include <vector>

#include "orva3/UtilityNumber.h"

namespace orva3::net {

namespace {

// The text cut at every LF, as if one LF were appended: a text without LF
// is one line, an empty text one empty line, a final LF a last empty line.
// Byte by byte: an LF is never part of a Shift_JIS character.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

// A line of the form "%d<separator>%s": blanks, an optional sign, at least
// one digit, the separator, the rest. Fills the number's text and the rest.
bool readCodeLine(const std::string& line, char separator, std::string& number, std::string& rest) {
    std::string::size_type i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::string::size_type first = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    const std::string::size_type digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits || i >= line.size() || line[i] != separator) return false;
    number = line.substr(first, i - first);
    rest = line.substr(i + 1);
    return true;
}

}  // namespace

ResponseFtp::ResponseFtp() : code(0) { ResponseFtp::clear(); }

ResponseFtp::~ResponseFtp() = default;

void ResponseFtp::clear() {
    code = 0;
    text.clear();
}

void ResponseFtp::parse(std::string input) {
    code = 0;
    text.clear();
    for (const std::string& line : splitLines(input)) {
        std::string number;
        std::string rest;
        if (readCodeLine(line, ' ', number, rest)) {
            code = orva3::UtilityNumber::stringToInt(number);
            text += rest;
        } else if (readCodeLine(line, '-', number, rest)) {
            text += rest;
            text += '\n';
        } else {
            text += line;
            text += '\n';
        }
    }
}

std::string ResponseFtp::toString() {
    std::string wire;
    appendWire(wire);
    return wire;
}

void ResponseFtp::appendWire(std::string& wire) {
    // Each line of splitLines's cut, walked in place: no line is copied
    // out of the text before it goes onto the wire.
    char digits[16];
    const std::size_t digitCount =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, code).ptr - digits);
    wire.reserve(wire.size() + text.size() + digitCount + 3);
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type lf = text.find('\n', start);
        const bool last = lf == std::string::npos;
        std::string::size_type end = last ? text.size() : lf;
        wire.append(digits, digitCount);
        wire += last ? ' ' : '-';
        // One CR LF per line: a text written with CR LF line ends keeps no
        // CR of its own.
        if (end > start && text[end - 1] == '\r') --end;
        wire.append(text, start, end - start);
        wire += "\r\n";
        if (last) return;
        start = lf + 1;
    }
}

void ResponseFtp::setCode(int value) { code = value; }

void ResponseFtp::setText(std::string value) { text = std::move(value); }

int ResponseFtp::getCode() const { return code; }

bool ResponseFtp::isPreliminary() const { return code >= 100 && code < 200; }

const std::string& ResponseFtp::getText() const { return text; }

}  // namespace orva3::net
