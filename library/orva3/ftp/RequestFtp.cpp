#include "orva3/ftp/RequestFtp.h"

#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"

namespace orva3::net {

RequestFtp::RequestFtp() : refused(false) { RequestFtp::clear(); }

RequestFtp::~RequestFtp() = default;

void RequestFtp::clear() { command.clear(); }

void RequestFtp::parse(const std::string& line) {
    refused = false;
    // The form "A B\r\n": A is everything before the first blank, B runs
    // from there to the first CR, and that CR LF closes the line. Read byte
    // by byte; no character boundaries matter here (a Shift_JIS trail byte
    // is never a blank, CR or LF).
    const std::string::size_type blank = line.find(' ');
    if (blank != std::string::npos) {
        const std::string::size_type cr = line.find('\r', blank + 1);
        if (cr != std::string::npos && cr + 2 == line.size() && line[cr + 1] == '\n') {
            command.assign(line, 0, blank);
            argument.assign(line, blank + 1, cr - blank - 1);
            return;
        }
    }
    argument.clear();
    // A line of plain ASCII (a command word alone, mostly) holds no
    // double-byte character: its blanks are trimmed byte by byte.
    bool plain = true;
    for (char byte : line) {
        if (byte == '\0' || static_cast<unsigned char>(byte) >= 0x80) {
            plain = false;
            break;
        }
    }
    if (!plain) {
        command = orva3::UtilityString::trim(line, orva3::define::DefineString::TRIM_BOTH);
        return;
    }
    const auto isBlank = [](char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; };
    std::string::size_type first = 0;
    std::string::size_type last = line.size();
    while (first < last && isBlank(line[first])) ++first;
    while (last > first && isBlank(line[last - 1])) --last;
    command.assign(line, first, last - first);
}

std::string RequestFtp::toString() {
    std::string text = command;
    if (!argument.empty()) {
        text += ' ';
        text += argument;
    }
    text += "\r\n";
    return text;
}

std::string RequestFtp::getCommand() const { return command; }

std::string RequestFtp::getArgument() const { return argument; }

bool RequestFtp::isRefused() const { return refused; }

void RequestFtp::setRefused(bool value) { refused = value; }

}  // namespace orva3::net
