#pragma once
// The live sessions of every server of a site, as the admin API and
// `session list` see them: which server (node), the session's id there, the
// account, the client's address, since when, the transfer it is in and the
// listener it came through (which protocol it speaks).
// With the files as the store the registry is this server's own sessions;
// with PostgreSQL every server publishes its own into the store and the
// list holds all of them.
#include <string>
#include <vector>

struct LiveSession {
    std::string node;      // "host:port" of the server that holds it
    long long id = 0;      // the session's id on that server
    std::string account;   // "" before the login
    std::string address;   // the client's address and port
    std::string since;     // the records' date-time form
    std::string transfer;  // "" when none runs
    std::string listener;  // "ftp", "ftps-implicit" or "sftp"; "" from a server before it was kept

    bool operator==(const LiveSession& other) const = default;
};

class SessionRegistry {
public:
    virtual ~SessionRegistry() = default;
    // Every live session the registry knows, by node and id.
    virtual std::vector<LiveSession> list() = 0;
};
