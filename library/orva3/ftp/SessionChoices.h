#pragma once
// What the client of one FTP session has chosen beyond login and transfer
// type, grouped by what it belongs to; the session thread's alone.
#include <cstdint>
#include <string>

namespace orva3::net {

// The data connection: PORT or EPRT's address (active) or a listener
// (passive), and whether EPSV ALL left EPSV the only way to one.
struct DataChoice {
    int mode = 0;
    std::string host;
    int port = 0;
    bool epsvAllOnly = false;
    // A PASV or EPSV has named the passive listener since the last data
    // connection: the next one may be taken there.
    bool passiveOffered = false;
};

// REST: the offset given for the next command, and the one that holds for
// the command being run (0: from the start).
struct Restart {
    std::int64_t pending = 0;
    std::int64_t offset = 0;
};

// What listings show: the facts of MLSD and MLST, in the order they are
// shown; every one until OPTS MLST chooses.
struct ListingChoice {
    static constexpr int FACT_TYPE = 1;
    static constexpr int FACT_SIZE = 2;
    static constexpr int FACT_MODIFY = 4;
    static constexpr int FACT_PERM = 8;
    int mlstFacts = FACT_TYPE | FACT_SIZE | FACT_MODIFY | FACT_PERM;
};

}  // namespace orva3::net
