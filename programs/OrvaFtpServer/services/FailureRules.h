#pragma once
// The administrator's failure rules, matched for a request of either
// protocol: the first enabled rule that matches answers it with its own code
// and message, or drops it unanswered. An SFTP request is matched by the FTP
// command word that does the same (its OPEN for reading as RETR, ...), so
// that one rule fences both protocols. Texts are compared byte for byte (no
// case folding, no patterns); an IPv6 address matches however the rule
// writes it ("::1", "0:0::1", upper case), and an address with a prefix
// length matches its whole network.
#include <functional>
#include <string>

#include "orva3/type/PairList.h"

namespace FailureRules {

struct Match {
    bool found = false;
    // Answered with code and message; else dropped unanswered.
    bool replies = false;
    int code = 0;
    std::string message;
    // The rule's ID and NAME, for its record.
    orva3::type::PairList values;
};

// A rule passed over as broken (its record code and values), told once
// while the program runs.
using PassedOver = std::function<void(int code, const orva3::type::PairList& values)>;

// The rule that applies to the command (an FTP command word, "CONNECT" for
// the connection) with its argument, of the user from the address; none
// when the rules are off or none matches.
Match match(const std::string& command, const std::string& argument, const std::string& user,
            const std::string& address, const PassedOver& passedOver);

}  // namespace FailureRules
