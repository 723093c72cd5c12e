#pragma once
// One FTP command line from a client, cut into the command word and its
// argument. This class and the command receiver are the only places that
// read a client's control bytes.
//
// A line "A B\r\n" (one blank, then everything up to the CR of the closing
// CR LF) gives command A and argument B exactly as received. Any other line
// gives the whole line trimmed of blanks, TABs, CRs and LFs as the command
// and an empty argument. Case is never changed here.
#include <string>

#include "orva3/net/RequestMessage.h"

namespace orva3::net {

class RequestFtp : public RequestMessage {
public:
    RequestFtp();
    ~RequestFtp() override;

    using RequestMessage::toString;
    // command empty.
    void clear() override;
    // Sets command and argument from one received line (it ends in LF).
    // Never fails. Clears the refused mark.
    void parse(const std::string& line) override;
    // command, then a blank and the argument when there is one, then CR LF.
    std::string toString() override;

    std::string getCommand() const;
    std::string getArgument() const;

    // A line the receiver does not take (longer than it allows, or holding
    // a zero byte) is dropped up to its LF and stands as an empty command
    // (answered 500 as an unknown one) with this mark set.
    bool isRefused() const;
    void setRefused(bool refused);

private:
    std::string command;
    std::string argument;
    bool refused;
};

}  // namespace orva3::net
