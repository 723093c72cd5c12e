#pragma once
// A multi-line reply whose inner lines are data rather than reply lines:
// FEAT's features and MLST's facts. The first line of the text goes out as
// "code-line", the last as "code line", and every line between them as it
// stands after one leading blank, never behind the code: a client reads
// each of those as one feature or one entry.
//
// The text is kept as for any reply (lines separated by LF), so the send
// hook and the log see it whole.
#include <string>
#include <vector>

#include "orva3/ftp/ResponseFtp.h"

namespace orva3::net {

class ResponseFtpLines : public ResponseFtp {
public:
    // The reply: code, its first line, the inner lines (without their
    // leading blank) and its last line.
    ResponseFtpLines(int code, const std::string& first, const std::vector<std::string>& inner,
                     const std::string& last);

    std::string toString() override;
    void appendWire(std::string& out) override;
};

}  // namespace orva3::net
