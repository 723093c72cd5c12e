#pragma once
// One row of the session's command table (ServerFtpThreadCommands.cpp): the
// command word, what it needs before its handler runs (of the session, and
// of the storage), the handler, and what HELP and FEAT say of it: HELP lists
// every row the session serves (unless UNLISTED), FEAT every feature line of
// those rows whose storage need the session's storage meets.
#include <string>

#include "orva3/storage/Capabilities.h"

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

    // What its argument names, and so what the account's policy is asked
    // of where that path leads, after the needs and before the handler
    // (ServerFtpThreadPolicy.cpp): no handler can forget it. A refusal is
    // recorded and answered 550 (553 for an upload).
    enum class PathUse : unsigned char {
        NO_PATH,
        LISTS,                  // list it, "." when none is named (MLSD, MLST)
        LISTS_BEHIND_OPTIONS,   // list the path behind LIST's options
        NAMES_BEHIND_OPTIONS,   // list the path behind NLST's options
        STATUS_OF,              // STAT: list it, when one is named
        DOWNLOADS,              // RETR
        SIZES,                  // SIZE: list; in ASCII type the file is read: download
        STORES,                 // STOR: upload, overwrite, or append at a REST offset
        APPENDS,                // APPE: upload or append
        REMOVES,                // DELE: delete a file, rmdir an empty folder
        MAKES_FOLDER,           // mkdir
        REMOVES_FOLDER,         // rmdir
        RENAMES_FROM,           // rename, and no folder rule's folder at or below it
        RENAMES_TO,             // rename, every path beneath governed as before
        SETS_TIME,              // MFMT: the path after the time, overwritten (a folder: mkdir)
        ENTERS,                 // CWD: some operation allowed there
        ENTERS_PARENT,          // CDUP: the same of ".."
    };

    const std::string& word;
    unsigned needs;
    PathUse path;
    int (*handle)(ServerFtpThread& session, const std::string& argument);
    // The line it adds to FEAT (without FEAT's leading blank); null: none.
    std::string (*feature)(const ServerFtpThread& session) = nullptr;
    // What the session's storage must be able to do for it (a flag of its
    // Capabilities; null: nothing beyond the ordinary). A storage that
    // cannot is refused 502 with the reason, after the login's needs and
    // before the policy is asked, and FEAT leaves the row's line out.
    bool storage::Capabilities::*storageNeed = nullptr;
    // What the storage must be able to do for FEAT to name the row's line
    // where the command itself is served to every storage (REST STREAM
    // promises resumed uploads; REST still serves downloads); null: none.
    bool storage::Capabilities::*featureNeed = nullptr;
};

}  // namespace orva3::net
