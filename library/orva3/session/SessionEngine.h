#pragma once
// What every protocol's engine holds the same way beneath its wire code:
// the connection's thread and the live session the views read (its two
// bases), the server's network settings for it (trusted balancers, speed
// limits, time-outs), the wake another thread rings to end it, the pace a
// transfer waits for, and the home's files under the account's policy and
// quota (SessionFiles), which every request's path is resolved in and
// judged by before anything is opened. A transfer that ends is told once,
// as a Transfer, where its file closed. SFTP's and WebDAV's engines derive
// from it; a protocol adds its wire code and maps its answers.
//
// Threads: the session's own, except what Session lets any thread do:
// requestEnd (endWithReason) rings the wake and the session ends at its
// next step; closeSockets (disconnect) shuts the connection down and rings
// it too.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "orva3/net/SessionNetwork.h"
#include "orva3/net/SocketServerThread.h"
#include "orva3/net/TransferPace.h"
#include "orva3/session/Session.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/storage/Storage.h"

namespace orva3::session {

class SessionEngine : public net::SocketServerThread, public Session {
public:
    // How another thread reaches the session's waits: through the wake the
    // engine keeps, or one of the protocol's own (FTP's receiver of its
    // control connection has it), the engine then keeping none.
    enum class Wake { OWN, PROTOCOLS };
    // Takes over the connection; protocol as Session names it.
    SessionEngine(net::SocketTcp* connection, std::string protocol, Wake wake = Wake::OWN);
    ~SessionEngine() override;

    // The connection shut down, the waits woken (any thread).
    void closeSockets() override;
    bool isRunning() override;
    void disconnect() override;

    // Set before the thread runs: the proxies trusted to name the client,
    // the speed limits.
    void setNetwork(net::SessionNetwork settings);

    // Kinds of transfers, as records name them.
    enum class Direction { DOWNLOAD, UPLOAD };
    // A transfer that ended: a file read or written through (or cut). One
    // whose file refused a write did not complete, closed or not: fault
    // says why (LIMIT: the account's quota; FULL: the disk; another: the
    // file), error is the storage's number for it.
    struct Transfer {
        Direction direction = Direction::DOWNLOAD;
        const char* command = "RETR";  // as FTP names it: RETR, STOR
        std::string method;            // the protocol's own request (WebDAV's GET, PUT, COPY)
        int operation = 0;             // SessionPolicy's: download, upload, overwrite, append
        std::string path;              // the client's path
        std::string place;             // where it leads below the home ("/in/a.txt")
        std::string location;          // where the storage keeps it (records)
        std::int64_t bytes = 0;
        std::uint64_t milliseconds = 0;
        bool completed = false;
        storage::Fault fault = storage::Fault::NONE;
        std::uint32_t error = 0;
    };

protected:
    // A login's storage and policy from now on.
    void beginFiles(std::unique_ptr<storage::Storage> storage, SessionPolicy policy);
    // The logged-in session's storage (null before a login).
    storage::Storage* getStorage() const { return loggedInFiles_ ? &files_.storage() : nullptr; }
    const SessionPolicy& getPolicy() const { return files_.policy(); }
    // The logged-in session's policy from now on (its account was edited):
    // between requests, on the session's own thread.
    void replacePolicy(SessionPolicy policy) { files_.setPolicy(std::move(policy)); }
    const net::SessionNetwork& getNetwork() const { return network_; }
    // The session ends (its end asked for): true once asked.
    bool isEndRequested() const { return endRequested_.load(); }
    bool requestEnd() override;
    // The pace of a transfer: waits (the wake heard) until bytes may move;
    // false when the session's end was asked meanwhile.
    bool awaitPace(net::TransferPace& pace);

    net::SessionNetwork network_;
    // The home's files under the account's policy and quota, from the
    // login on.
    SessionFiles files_{nullptr};
    bool loggedInFiles_ = false;
    // Rung by requestEnd and closeSockets: every wait of the session's own
    // thread watches it (INVALID_SOCKET with Wake::PROTOCOLS).
    const SOCKET wake_;
    std::atomic<bool> endRequested_{false};
};

}  // namespace orva3::session
