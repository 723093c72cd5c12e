#include "orva3/ftp/ResponseFtpLines.h"

#include "orva3/UtilityNumber.h"

namespace orva3::net {

namespace {

// A line cut at its first CR or LF: a name or a feature never ends a line
// early or starts one of its own.
std::string oneLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

ResponseFtpLines::ResponseFtpLines(int code, const std::string& first,
                                   const std::vector<std::string>& inner,
                                   const std::string& last) {
    setCode(code);
    std::string text = oneLine(first) + "\n";
    for (const std::string& line : inner) text += " " + oneLine(line) + "\n";
    setText(text + oneLine(last));
}

void ResponseFtpLines::appendWire(std::string& out) { out += toString(); }

std::string ResponseFtpLines::toString() {
    const std::string number = orva3::UtilityNumber::intToString(getCode(), 0);
    const std::string text = getText();
    std::string wire;
    std::string::size_type start = 0;
    for (bool first = true;; first = false) {
        const std::string::size_type lf = text.find('\n', start);
        const std::string line = text.substr(start, lf == std::string::npos ? lf : lf - start);
        if (lf == std::string::npos) return wire + number + " " + line + "\r\n";
        wire += first ? number + "-" + line : line;
        wire += "\r\n";
        start = lf + 1;
    }
}

}  // namespace orva3::net
