#pragma once
// The server's SFTP session: SFTP's mapping of its requests and statuses
// onto the server's session (ServerSession, the same for every protocol:
// the records and their bound, the login, the defender, admission, failure
// rules, drain, expiry, transfers' records and counts), as
// ThreadOrvaFtpServer maps FTP's. What is SFTP's own stays here: SSH's
// answers to a login, the failure rules matched by the FTP command word of
// a request (a dropped request ends the session, whose client would wait
// for ever), a request's name and paths in its records, what only SSH has
// (the key exchange 2000142/3000143, the login's method 2000143, a channel
// or authentication refused 3000141/3000142), and which step makes a
// balancer's own connection a session (a key exchange done). /metrics
// counts it by the listener "sftp".
//
// Threads: everything runs on the session's own thread except what the
// views of live sessions read and do through its Session.
//
// Names: SFTP's names are UTF-8; the accounts and every record are the
// system's Shift_JIS, and every record shows the client's text through
// shown().
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../session/ServerSession.h"
#include "orva3/sftp/SftpServerThread.h"

class ThreadOrvaSftpServer : public orva3::sftp::SftpServerThread, private ServerSession::Protocol {
public:
    ThreadOrvaSftpServer(orva3::net::SocketTcp* connection, std::shared_ptr<const orva3::sftp::SshListener> listener);
    ~ThreadOrvaSftpServer() override;

    int run() override;
    // Counts the connection under its peer's address in the defender at
    // the accept (see ThreadOrvaFtpServer::countPeerAtAccept).
    void countPeerAtAccept();

protected:
    // The failure rules of "CONNECT", then admission: over the connection
    // limit, over the defender's per-address limit, a draining node: the
    // connection is closed before the key exchange.
    bool processConnect() override;
    bool processClientAddress(const std::string& address, int port, bool named) override;
    void processProxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault) override;
    // A balancer's own connection whose key exchange did not finish was its
    // check: counted, not recorded. One that finished is a session.
    void processKeyExchange(bool done, const std::string& clientVersion, const std::string& cipher) override;
    Answer password(const std::string& user, const std::string& password) override;
    bool wouldTakeKey(const std::string& user, const orva3::sftp::SshKeys::Facts& key) override;
    // Scored as the defender's key probe: many keys offered from one
    // address is a search for the one an account takes.
    void keyRefused(const std::string& user, const orva3::sftp::SshKeys::Facts& key) override;
    Answer key(const std::string& user, const orva3::sftp::SshKeys::Facts& key) override;
    // The second factor's code, the login made again with the steps it
    // follows.
    Answer code(const std::string& user, const std::string& code) override;
    std::string nextMethod() const override { return next; }
    void processAuthenticationRefused(const std::string& user) override;
    void processChannelRefused(const std::string& request) override;
    Verdict processRequest(const orva3::sftp::SftpRequest& request, const std::string& path,
                           const std::string& target, bool writes, std::size_t handlesOpen) override;
    void processStatus(const orva3::sftp::SftpRequest& request, const orva3::sftp::SftpStatus& status) override;
    void processPolicyRefused(const orva3::sftp::SftpRequest& request, const std::string& path, int operation,
                              const std::string& place) override;
    void processQuotaReached(const orva3::sftp::SftpRequest& request, const std::string& path,
                             std::int64_t keptBytes, bool filesFull) override;
    void processStoreUnavailable(const orva3::sftp::SftpRequest& request, const std::string& path,
                                 std::int64_t keptBytes) override;
    void processNameRefused(const orva3::sftp::SftpRequest& request, const std::string& path, int problem) override;
    void processChanged(const orva3::sftp::SftpRequest& request, const std::string& path,
                        const std::string& target) override;
    bool processUploadAsked(const orva3::sftp::SftpRequest& request, const std::string& path, int operation) override;
    // A transfer's end by the one rule (ServerSession): one whose file
    // refused a write, or that its client never closed, is failed.
    void processTransferEnded(const Transfer& transfer) override;
    std::string processEndRequested() override;
    void processTimedOut() override;

private:
    // ServerSession's Protocol: SFTP's names are UTF-8.
    bool namesInUtf8() const override { return true; }
    orva3::storage::Storage* policyStorage() override { return getStorage(); }
    void takePolicy(orva3::session::SessionPolicy policy) override { replacePolicy(std::move(policy)); }

    // A login by the steps right so far and the method given now (a
    // password, a proven key's fingerprint), mapped onto SSH's answers: the
    // login decides on every step at once. code: the second factor's, once
    // asked for. PARTIAL answers that another step (next) is asked.
    Answer logIn(const std::string& user, const std::string& method, const std::string& password,
                 const std::string& fingerprint, const std::optional<std::string>& code = std::nullopt);
    // The failure rule that applies to the FTP command word, recorded;
    // found false: none, or one SFTP has nothing to do with (a connect
    // rule's greeting).
    FailureRules::Match failureRule(const std::string& command, const std::string& argument);
    // The event of a request on a path (UTF-8, as the client named it):
    // where it leads below the home and where the disk keeps it.
    orva3::session::Event fileEvent(orva3::session::EventKind kind, const std::string& request,
                                    const std::string& path, const std::string& target = std::string()) const;
    // The client's text (UTF-8) as records show it.
    std::string shown(const std::string& text) const { return server.shown(text); }
    // The values every record of the client ends with.
    void addClient(orva3::type::PairList& values) const;

    ServerSession server;
    // The steps that were right (their methods in order, the password
    // and key they gave), while the next one is asked for.
    std::vector<std::string> stepsProven;
    std::string firstPassword;
    std::string firstFingerprint;
    std::string next;
};
