#pragma once
// Where the admin API finds sessions and ends them: the sessions of this
// server (LocalSessionDirectory), or on a PostgreSQL store those of every
// server of the site (StoreSessionDirectory), the routes the same.
//
// Threads: the API's threads, any number at once; an implementation guards
// what it reads.
#include <string>

#include "../records/DataSessionList.h"

class SessionDirectory {
public:
    enum class Match { ID, ACCOUNT, ADDRESS };

    // What a request could not reach: none (status 0), or the HTTP status
    // and reason of the part left out (503: the store cannot be reached;
    // 409: an id that names sessions on several servers).
    struct Shortfall {
        int status = 0;
        std::string reason;
    };

    virtual ~SessionDirectory() = default;
    // The running sessions.
    virtual Shortfall list(DataSessionList& sessions) = 0;
    // Ends the running sessions that match (an id as list shows it, an
    // account name or a client address, in the records' Shift_JIS); the
    // snapshots of those ended. node: the server that holds the id ("": any
    // that does). reason goes into each one's record.
    virtual Shortfall end(Match match, const std::string& value, const std::string& node, const std::string& reason,
                          DataSessionList& ended) = 0;
};

// The sessions of this program's listening server (the global ftpServer):
// an id is the session thread's id, as the Sessions page knows it.
class LocalSessionDirectory : public SessionDirectory {
public:
    Shortfall list(DataSessionList& sessions) override;
    Shortfall end(Match match, const std::string& value, const std::string& node, const std::string& reason,
                  DataSessionList& ended) override;
};

// Every server's sessions on the PostgreSQL store this server follows
// (StoreFollower): this server's own as the local directory has them (its
// node named), the others' from the store's registry. A server on the
// files (no follower) has the local directory's sessions alone. A session of another
// server is ended there through the store (StoreSessions::askEnd): that
// server ends it within a second, as its own admin would (or when it
// reaches the store again, if it is away from it now), and this one
// records the request (2000092). While the store cannot be reached only this
// server's sessions are shown and ended.
class StoreSessionDirectory : public SessionDirectory {
public:
    Shortfall list(DataSessionList& sessions) override;
    Shortfall end(Match match, const std::string& value, const std::string& node, const std::string& reason,
                  DataSessionList& ended) override;

private:
    LocalSessionDirectory local;
};
