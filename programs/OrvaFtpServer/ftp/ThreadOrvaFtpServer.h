#pragma once
// The server's FTP session: the library's session with the server's policy
// put in through its virtual operations. Every command and reply is logged
// as a numbered message, the administrator's failure rules may answer or drop
// a request (and a new connection) before it is handled, PASS checks the
// account list and confines the session to the account's home folder, and
// the commands that change something, transfers, QUIT, unknown commands and
// time-outs leave a record of their own.
//
// Threads: everything runs on the session's own thread except what the
// views of live sessions read and do through its Session (the user, the
// client's address and port, the connect time, the activity, ending it),
// which the Session guards. The peer's address and port are taken when the
// session is made and, behind a balancer, replaced once by the client its
// header names. disconnect only shuts the connections down; the session's
// own thread notices, ends, and its owner (the listening server) closes and
// deletes it.
//
// Names: the session's text (paths, command lines, replies that echo them)
// is in the session's encoding, UTF-8 or Shift_JIS; every record shows it
// through shown(), and every record is written, and the accounts read, under
// the system's Shift_JIS names (win32/names.h), whatever the session's.
//
// Shared records (settings, accounts, failure rules) are read through their
// own locked operations; a step that must see one state of them holds
// DataLock, never across a send or any other wait.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "../defender/DefenderPolicy.h"
#include "../records/DataAccount.h"
#include "../login/AccountLogin.h"
#include "../login/AccountSeat.h"
#include "../events/EventRecords.h"
#include "ClientLineMask.h"
#include "../services/RecordBound.h"
#include "orva3/log/RecordLead.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/ftp/ServerFtpThread.h"
#include "orva3/type/DateTime.h"
#include "orva3/type/PairList.h"

class ThreadOrvaFtpServer : public orva3::net::ServerFtpThread, private LoginParty {
public:
    // Results of failureResponse besides a reply code.
    static constexpr int FAILURE_NONE = -1;      // no rule applied
    static constexpr int FAILURE_NO_REPLY = 999;  // a rule applied, nothing sent

    // Takes over the connection; the session starts at rootDir.
    ThreadOrvaFtpServer(orva3::net::SocketTcp* connection, std::string rootDir);
    ~ThreadOrvaFtpServer() override;

    int run() override;

    // Counts the connection under its peer's address in the defender, at
    // the accept so that the sessions of one address are counted in the
    // order they connected; a trusted balancer's connection is counted under
    // the client its header names once the session has read it.
    void countPeerAtAccept();

    // Time-out records (3000005, 3000004).
    void processSendTimeout(int timeout) override;
    void processResponseTimeout(int timeout) override;

    // Greeting: failure rules for "CONNECT", then 220 with the banner, or
    // 421 over the limit or over the defender's per-address limit (which
    // ends the session).
    int responseConnect() override;
    // Login against the account list, into the home and login folders.
    int responsePass(std::string user, std::string password) override;
    int responseQuit() override;
    int responsePort(std::string host, int port) override;
    int responsePasv() override;
    int responseType(std::string argument) override;
    int responseMkd(std::string path, std::string unused) override;
    int responseXmkd(std::string path, std::string unused) override;
    int responseDele(std::string path, std::string unused) override;
    int responseRmd(std::string path) override;
    int responseXrmd(std::string path) override;
    int responseRnto(std::string source, std::string target) override;
    int responseUnknown(std::string command, std::string argument) override;
    // The extended data-connection commands leave the records of PORT
    // (2000008) and PASV (2000009); EPSV ALL its own (2000025).
    int responseEprt(std::string argument) override;
    int responseEpsv(std::string argument) override;
    // TLS commands with their records (2000032, 2000033, 2000034) when they
    // succeed.
    int responseAuth(std::string argument) override;
    int responsePbsz(std::string argument) override;
    int responseProt(std::string argument) override;

    // Logs the command (1000004), then the failure rules: 0 dispatch, 1 skip,
    // -1 end the session.
    int processReceive(std::string command, std::string argument) override;
    // Logs the reply (1000005); 0.
    int processSend(int code, const std::string& text) override;
    void processStorProgress(std::string realPath, std::int64_t byteCount) override;
    void processRetrProgress(std::string realPath, std::int64_t byteCount) override;
    void processAppeProgress(std::string realPath, std::int64_t byteCount) override;
    void processDataConnectTimeout(std::string command, std::string argument,
                                   std::int64_t byteCount) override;
    // A transfer that starts at a REST offset (2000024).
    void processRestart(std::string command, std::string argument,
                        std::int64_t offset) override;
    // A transfer that ended incomplete (3000006): logged as failed, never as
    // uploaded or downloaded.
    void processTransferFailed(std::string command, std::string argument,
                               std::int64_t byteCount) override;
    // An upload stopped by a write its file refused (3000007): failed, with
    // the reason (a full disk or quota, or another write fault).
    void processTransferFailure(std::string command, TransferFailure cause, std::int64_t bytes) override;
    void processTransferWriteFailed(std::string command, std::string argument, std::int64_t byteCount,
                                    orva3::storage::Fault fault, std::uint32_t error) override;
    // A transfer that began and ended, completed or not (2000100), and its
    // line in the transfer log when log.xml asks for one.
    void processTransferEnded(std::string command, std::string argument, std::string realPath,
                              std::int64_t byteCount, bool completed, std::uint64_t milliseconds) override;
    // A TLS handshake that failed (3000012), a command refused for want of
    // TLS (3000013).
    void processTlsFailed(std::string command, std::string reason) override;
    void processTlsRefused(std::string command, int code) override;
    // A new entry's name refused with 553 (3000016), with its cause.
    void processNameRefused(std::string command, std::string argument, int problem) override;
    // An operation the account may not do (3000061), an upload stopped at
    // its quota (3000062).
    void processPolicyRefused(std::string command, std::string argument, int operation,
                              std::string path) override;
    void processQuotaReached(std::string command, std::string argument, std::int64_t keptBytes,
                             bool filesFull) override;
    // The implicit FTPS port's handshake done: the record of TLS begun
    // (2000032), as after AUTH.
    void processImplicitTls() override;
    // The implicit FTPS port's connection over the limit, closed before
    // its handshake: the limit's record (3000001), as a 421 leaves.
    void processClosedOverLimit() override;
    // Behind a balancer: the client its header named becomes the session's
    // address; the defender admits it and counts its sessions here (the
    // accept saw only the balancer): a banned client is closed before the
    // greeting. A balancer's own connection (a health check) is neither
    // admitted, counted nor scored.
    bool processClientAddress(const std::string& address, int port, bool named) override;
    // A PROXY protocol header refused (3000060, also in the security log).
    void processProxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault,
                             bool data) override;

    // Lines a session may send before it logs in (USER, PASS, AUTH, PBSZ,
    // PROT, FEAT, SYST, OPTS, HELP and retries fit easily); the next one
    // is answered 421 and ends the session, with one record (3000015), so
    // that nobody who never logs in can fill the log.
    static constexpr int LINES_BEFORE_LOGIN = 50;

    // Applies the failure rules to one request: -1 none applied, 999 one
    // applied without a reply, else the code of the reply it sent.
    int failureResponse(std::string command, std::string argument);

    // A trusted balancer's own connection (its health check): it leaves no
    // record below a warning, and is counted in the metrics instead, until
    // it sends a command other than QUIT (a session like any, then).
    bool isBalancersOwn() const { return balancersOwn.load(); }
    // The listener it came through (FtpMetrics::LISTENER_MAIN or _IMPLICIT).
    std::string listenerName() const override;

    // The session's end asked for by endWithReason (from any thread, see
    // Session): the record (2000060) naming the account and reason, then
    // 421.
    void processEndRequested() override;
    // Counts a complete transfer with the bytes it moved.
    void processTransferCompleted(std::string command, std::string argument,
                                  std::int64_t byteCount) override;

    // The home folder a login would be confined to: the settings' root with
    // the account's home text joined below it (separators made "/", runs of
    // "/" squeezed, "/.." steps dropped, trailing "/", "\" and "." removed).
    // homeText receives the home text after those steps.
    static std::string makeHomePath(const std::string& rootDir, const std::string& userDir,
                                    const std::string& accountName, std::string& homeText);
    // Trailing "\", "/" and "." removed, as long as any is left.
    static std::string trimPathEnd(const std::string& path);

private:
    // The record of the connection greeted (2000004).
    void writeConnected() const;

protected:
    // One record when the number is enabled and the record bound lets it
    // out; source ThreadOrvaFtpServer. Every record of the session goes
    // through here: each value is shown through lineMask, so no record shows
    // a password the client sent, and each counts towards the session's
    // scope of the bound (its account's, or that of every session before
    // its login), so that no client can flush the log.
    void writeLog(int code, const orva3::type::PairList& values, const char* method,
                  int line) const;
    // The same from values seen where they are (see Logger::record).
    void writeLog(int code, orva3::log::RecordValues values, const char* method, int line) const;
    // The same for a place, its message and head found once (see RecordPlace).
    void writeLog(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) const;
    // The record of a place whose values begin with the client's address
    // and port and the account (IPADDRESS, PORT, USER) and go on with
    // following, the values of the place's keys: those three are kept
    // formatted in the session, put into the place's message once for as
    // long as they stay (RecordLead). The same bytes as writeLog with all
    // of them.
    void writeLedLog(const orva3::log::RecordPlace& place,
                     std::initializer_list<std::string_view> following) const;
    // The client's text (a path, a line, a reply that echoes one) as the
    // log and the windows show it: Shift_JIS, escapes for what has no form
    // (see CodecShownText). Every value taken from the wire goes through it.
    std::string shown(const std::string& text) const;
    // The same, the text itself where nothing in it changes, else its shown
    // form kept in holder.
    std::string_view shownView(const std::string& text, std::string& holder) const override;
    // Sends one reply with the code and text; answers the code.
    int sendCodeText(int code, const std::string& text);
    // The record of TLS begun on the control connection (2000032).
    void writeTlsBegun(const char* method, int line) const;
    // The record of a connection over the limit (3000001).
    void writeOverLimit(const char* method, int line);
    // The values the records of a failed transfer start with.
    orva3::type::PairList transferValues(const std::string& command, const std::string& argument,
                                         std::int64_t byteCount) const;

private:
    // Whether the bound lets a record of the code out now; writes the
    // summary of a run left out when one is due.
    bool admitRecord(int code) const;
    bool admitRecord(int code, bool security) const;
    // The summary record of a run of records the bound left out (3000017,
    // or 3000018 for security records); never itself held back.
    void writeLeftOut(const RecordBound::Scope& scope, RecordBound::Kind kind,
                      const RecordBound::LeftOut& told) const;
    // The session leaves a scope of the bound; the last one out tells what
    // was left out and not yet told.
    void leaveScope(RecordBound::Scope& scope) const;
    // A USER line is being handled: a login is pending from now on, and a
    // name no account has is masked in every record.
    void noteUserLine(const std::string& argument, const std::string& shownName);

    // The line being handled, for writeLog; the session thread's alone.
    ClientLineMask lineMask;
    // The values writeLedLog's records begin with, and what they were made
    // from: the user name's changes and the peer's (the control connection
    // is the session's for its life). Session thread only.
    mutable orva3::log::RecordLead recordLead;
    mutable unsigned leadUserChanges = ~0u;
    mutable unsigned leadPeerChanges = ~0u;
    // recordLead made again when what it was made from has changed.
    void refreshLead() const
    {
        if (getUserChanges() != leadUserChanges || getPeerChanges() != leadPeerChanges) makeLead();
    }
    void makeLead() const;
    // Whether the bound lets a record of the place out now (admitRecord).
    bool admitRecord(const orva3::log::RecordPlace& place) const;
    // The scope of the account logged in last (null before a login); the
    // session counts towards it while logged in, towards the scope of the
    // sessions before their login otherwise. Session thread only.
    std::shared_ptr<RecordBound::Scope> accountScope;
    std::atomic<bool> balancersOwn{false};
    // TLS runs on the control connection: counted, and shown by getActivity.
    void noteTlsBegun();
    // What the session does scores its client's address: not a trusted
    // balancer's own connection, nor one whose header was refused.
    bool scoresAddress;
    // Lines received while not logged in; past the bound the session ends.
    int linesBeforeLogin;
    // The bound's own 421 is not recorded: its one record says it all.
    bool quietReplies;
    // Session thread only.
    bool everLoggedIn;
    // Its place among the sessions of the account it logged in to.
    AccountSeat seat;
    // The address held more sessions than the defender's per-address limit
    // when this one began: answered 421 and ended.
    bool overAddressLimit;
    // The address the defender counts this session under (left when the
    // session ends); empty: not counted.
    std::string enteredAddress;
    // The session's client enters the defender's count of its address.
    void enterDefender(const std::string& address);
    // The client's address scores the offence (see scoresAddress).
    void offend(Offence offence) override;
    // A record of the login's (AccountLogin) or of an event's
    // (EventRecords), written as the session's own.
    void record(int code, const orva3::type::PairList& values, const char* method, int line) override;
    void recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) override;
    std::string shownText(const std::string& text) const override;
    std::string recordUser() const override;
    // The login's events and pre-hooks, as the session's (Session).
    void emit(orva3::session::Event& event) override;
    bool allows(orva3::session::Event& event, std::string& reason) override;
    // The records of the session's events.
    EventRecords eventRecords;
    // The connection refused before a login for cause (FtpMetrics'
    // REFUSED_*): counted, and its refused event (ConnectionRefusals).
    void refuseConnection(const char* cause);
    // The refused event of a path command the policy or quota refused.
    void emitRefused(const std::string& command, const std::string& argument, const char* reason);
    // The event of a path command that succeeded (MKD, DELE, RMD, RNTO).
    void emitFileEvent(orva3::session::EventKind kind, const std::string& request, const std::string& path,
                       const std::string& target = {});
    // When the logged-in account's expiry date passes (0: never): the
    // session ends at its first command after it. Session thread only.
    std::time_t accountExpiry = 0;
};
