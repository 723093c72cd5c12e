#pragma once
// One row of the session's command table (ServerFtpThreadCommands.cpp): the
// command word, what it needs before its handler runs, the handler, and
// what HELP and FEAT say of it: HELP lists every row the session serves
// (unless UNLISTED), FEAT every feature line of those rows.
#include <string>

namespace orva3::net {

class ServerFtpThread;

struct ServerFtpCommand {
    // The needs, checked in this order.
    enum Need : unsigned {
        // Unknown (500) unless TLS is offered.
        NEEDS_TLS_OFFERED = 1u << 0,
        // Refused (530) on a clear control connection when the login
        // requires TLS.
        LOGIN_NEEDS_TLS = 1u << 1,
        // 530 before a login.
        NEEDS_LOGIN = 1u << 2,
        // Opens a data connection: refused (521) without PROT P when data
        // requires TLS.
        DATA_NEEDS_TLS = 1u << 3,
        // Refused (503) after EPSV ALL.
        NOT_AFTER_EPSV_ALL = 1u << 4,
        // Its argument names a new entry (STOR, APPE, MKD, RNTO): one that
        // holds a control byte is refused (553), so that no listing or
        // terminal of a client is driven by a name.
        NAMES_AN_ENTRY = 1u << 5,
        // The session ends after it.
        ENDS_SESSION = 1u << 6,
        // HELP leaves it out: an old name served for old clients beside
        // the one HELP lists.
        UNLISTED = 1u << 7,
    };

    const std::string& word;
    unsigned needs;
    int (*handle)(ServerFtpThread& session, const std::string& argument);
    // The line it adds to FEAT (without FEAT's leading blank); null: none.
    std::string (*feature)(const ServerFtpThread& session) = nullptr;
};

}  // namespace orva3::net
