#include "orva3/net/ResponseFtp.h"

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
    const std::vector<std::string> lines = splitLines(text);
    const std::string number = orva3::UtilityNumber::intToString(code, 0);
    std::string wire;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        wire += number;
        wire += (i + 1 < lines.size()) ? '-' : ' ';
        // One CR LF per line: a text written with CR LF line ends keeps no
        // CR of its own.
        if (!line.empty() && line.back() == '\r') wire.append(line, 0, line.size() - 1);
        else wire += line;
        wire += "\r\n";
    }
    return wire;
}

void ResponseFtp::setCode(int value) { code = value; }

void ResponseFtp::setText(std::string value) { text = std::move(value); }

int ResponseFtp::getCode() const { return code; }

bool ResponseFtp::isPreliminary() const { return code >= 100 && code < 200; }

std::string ResponseFtp::getText() const { return text; }

}  // namespace orva3::net
