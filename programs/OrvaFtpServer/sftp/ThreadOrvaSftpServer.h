#pragma once
// The server's SFTP session: the library's SFTP engine with the server's
// rules put in through its virtual operations, as ThreadOrvaFtpServer puts
// them into the FTP engine. The login is the same object FTP's is
// (AccountLogin: the defender, the password and its cache or the account's
// public keys, failure counts, the home, admission, the session limit, the
// policy and quota); what it does is emitted as FTP's events are (a
// login, a transfer's end, a change, a refusal: ThreadOrvaSftpServerEvents),
// whose subscribers write FTP's records, the transfer log and the hooks;
// SFTP's own records are for what only SSH has (the key exchange, a shell
// or command refused); /metrics counts it by the listener "sftp".
//
// Threads: everything runs on the session's own thread except what the
// views of live sessions read and do through its Session.
//
// Names: SFTP's names are UTF-8; the accounts and every record are the
// system's Shift_JIS, and every record shows the client's text through
// shown().
#include <ctime>
#include <memory>
#include <string>

#include "../services/FailureRules.h"
#include "../services/RecordBound.h"
#include "../defender/DefenderPolicy.h"
#include "../login/AccountLogin.h"
#include "../login/AccountSeat.h"
#include "orva3/sftp/SftpServerThread.h"
#include "orva3/type/PairList.h"

class ThreadOrvaSftpServer : public orva3::sftp::SftpServerThread, private LoginParty {
public:
    ThreadOrvaSftpServer(orva3::net::SocketTcp* connection, std::shared_ptr<const orva3::sftp::SshListener> listener);
    ~ThreadOrvaSftpServer() override;

    int run() override;
    // Counts the connection under its peer's address in the defender at
    // the accept (see ThreadOrvaFtpServer::countPeerAtAccept).
    void countPeerAtAccept();

protected:
    // Over the connection limit, over the defender's per-address limit, a
    // draining node: the connection is closed before the key exchange,
    // with FTP's records of each.
    bool processConnect() override;
    bool processClientAddress(const std::string& address, int port, bool named) override;
    void processProxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault) override;
    void processKeyExchange(bool done, const std::string& clientVersion, const std::string& cipher) override;
    Answer password(const std::string& user, const std::string& password) override;
    bool wouldTakeKey(const std::string& user, const orva3::sftp::SshKeys::Facts& key) override;
    Answer key(const std::string& user, const orva3::sftp::SshKeys::Facts& key) override;
    void processAuthenticationRefused(const std::string& user) override;
    void processChannelRefused(const std::string& request) override;
    Verdict processRequest(const orva3::sftp::SftpRequest& request, const std::string& path,
                           const std::string& target, bool writes, std::size_t handlesOpen) override;
    void processStatus(const orva3::sftp::SftpRequest& request, const orva3::sftp::SftpStatus& status) override;
    void processPolicyRefused(const orva3::sftp::SftpRequest& request, const std::string& path, int operation,
                              const std::string& place) override;
    void processQuotaReached(const orva3::sftp::SftpRequest& request, const std::string& path,
                             std::int64_t keptBytes, bool filesFull) override;
    void processNameRefused(const orva3::sftp::SftpRequest& request, const std::string& path, int problem) override;
    void processChanged(const orva3::sftp::SftpRequest& request, const std::string& path,
                        const std::string& target) override;
    bool processUploadAsked(const orva3::sftp::SftpRequest& request, const std::string& path, int operation) override;
    void processTransferEnded(const Transfer& transfer) override;
    std::string processEndRequested() override;
    void processTimedOut() override;

private:
    // A login by the credential (a password, or a proven key's
    // fingerprint), mapped onto SSH's answers.
    Answer logIn(const std::string& user, const std::string& password, const std::string& fingerprint);
    // The failure rule that applies to the FTP command word (its record
    // written, its refusal scored); found false: none, or one SFTP has
    // nothing to do with (a connect rule's greeting).
    FailureRules::Match failureRule(const std::string& command, const std::string& argument);

    // One record, through the record bound (the account's scope once
    // logged in, the sessions' before), under the system's names.
    // The event of a request on a path (UTF-8, as the client named it):
    // where it leads below the home and where the disk keeps it.
    orva3::session::Event fileEvent(orva3::session::EventKind kind, const std::string& request,
                                    const std::string& path, const std::string& target = std::string()) const;
    void emitFileEvent(orva3::session::Event& event);
    // A request the policy, the quota or a pre-hook refused (reason:
    // "policy", "quota", the hook's words).
    void emitRefused(const std::string& request, const std::string& path, const std::string& reason);
    // The connection refused before a login for cause (FtpMetrics'
    // REFUSED_*): counted, and its refused event (ConnectionRefusals).
    void refuseConnection(const char* cause);

    void writeLog(int code, const orva3::type::PairList& values, const char* method, int line) const;
    bool admitRecord(int code) const;
    void leaveScope(RecordBound::Scope& scope) const;
    // The client's text (UTF-8) as records show it.
    static std::string shown(const std::string& text);
    // The values every record of the client ends with.
    void addClient(orva3::type::PairList& values) const;

    void record(int code, const orva3::type::PairList& values, const char* method, int line) override;
    void recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) override;
    std::string shownText(const std::string& text) const override;
    std::string_view shownView(const std::string& text, std::string& holder) const override;
    std::string recordUser() const override;
    void emit(orva3::session::Event& event) override;
    bool allows(orva3::session::Event& event, std::string& reason) override;
    void offend(Offence offence) override;
    void enterDefender(const std::string& address);

    AccountSeat seat;
    std::shared_ptr<RecordBound::Scope> accountScope;
    // When the logged-in account's expiry passes (0: never).
    std::time_t accountExpiry = 0;
    bool everLoggedIn = false;
    // What the session does scores its client's address (not a trusted
    // balancer's own connection, nor one whose header was refused).
    bool scoresAddress = true;
    bool overAddressLimit = false;
    // Refused before its key exchange for a limit or a drain: no offence.
    bool refusedForLimit = false;
    std::string enteredAddress;
    // The records of the login's events (the same as FTP's).
    EventRecords eventRecords;
};
