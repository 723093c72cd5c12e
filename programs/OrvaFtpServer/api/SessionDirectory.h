#pragma once
// Where the admin API finds sessions and ends them. Here the sessions of
// this server (LocalSessionDirectory); a directory of every server of a
// site can take its place without the routes changing.
//
// Threads: the API's thread; an implementation guards what it reads.
#include <string>

#include "../records/DataSessionList.h"

class SessionDirectory {
public:
    enum class Match { ID, ACCOUNT, ADDRESS };

    virtual ~SessionDirectory() = default;
    // The running sessions.
    virtual void list(DataSessionList& sessions) = 0;
    // Ends the running sessions that match (an id as list shows it, an
    // account name or a client address, in the records' Shift_JIS); the
    // snapshots of those ended. reason goes into each one's record.
    virtual void end(Match match, const std::string& value, const std::string& reason, DataSessionList& ended) = 0;
};

// The sessions of this program's listening server (the global ftpServer):
// an id is the session thread's id, as the Sessions page knows it.
class LocalSessionDirectory : public SessionDirectory {
public:
    void list(DataSessionList& sessions) override;
    void end(Match match, const std::string& value, const std::string& reason, DataSessionList& ended) override;
};
