#pragma once
// The server's FTP session: FTP's mapping of its commands and replies onto
// the server's session (ServerSession, the same for every protocol: the
// records and their bound, the login, the defender, admission, failure
// rules, drain, expiry, transfers' records and counts). What is FTP's own
// stays here: its reply codes and texts, the records of FTP's commands
// (a type set, a port, TLS on the control connection, ...), the mask that
// keeps a password a line carries out of every record (ClientLineMask), the
// bound on lines before a login, and which command makes a balancer's own
// connection a session (any but QUIT).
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
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "../session/ServerSession.h"
#include "ClientLineMask.h"
#include "orva3/ftp/ServerFtpThread.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/type/PairList.h"

class ThreadOrvaFtpServer : public orva3::net::ServerFtpThread, private ServerSession::Protocol {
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
    void processStoreUnavailable(std::string command, std::string argument, std::int64_t keptBytes) override;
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
    bool isBalancersOwn() const { return server.isBalancersOwn(); }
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

protected:
    // The session's records (see ServerSession): source ThreadOrvaFtpServer,
    // every value shown through lineMask, so that no record shows a
    // password the client sent.
    void writeLog(int code, const orva3::type::PairList& values, const char* method, int line) const
    {
        server.writeLog(code, values, method, line);
    }
    void writeLog(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) const
    {
        server.writeLog(place, values);
    }
    void writeLedLog(const orva3::log::RecordPlace& place, std::initializer_list<std::string_view> following) const
    {
        server.writeLedLog(place, following);
    }
    // The client's text (a path, a line, a reply that echoes one) as the
    // log and the windows show it. Every value taken from the wire goes
    // through it.
    std::string shown(const std::string& text) const { return server.shown(text); }
    std::string_view shownView(const std::string& text, std::string& holder) const
    {
        return server.shownView(text, holder);
    }
    // Sends one reply with the code and text; answers the code.
    int sendCodeText(int code, const std::string& text);
    // The record of TLS begun on the control connection (2000032).
    void writeTlsBegun(const char* method, int line) const;

private:
    // ServerSession's Protocol: FTP's names are the session's choice, and
    // its records' values pass the line mask.
    bool namesInUtf8() const override { return isUtf8Names(); }
    bool showsEveryValue() const override { return lineMask.showsAll(); }
    std::string showValue(const std::string& value) const override { return lineMask.show(value); }
    orva3::storage::Storage* policyStorage() override { return &getStorage(); }
    void takePolicy(orva3::session::SessionPolicy policy) override { setPolicy(std::move(policy)); }

    // A USER line is being handled: a login is pending from now on, and a
    // name no account has is masked in every record.
    void noteUserLine(const std::string& argument, const std::string& shownName);
    // TLS runs on the control connection: counted, and shown by getActivity.
    void noteTlsBegun();
    // The refused event of a path command the policy or quota refused.
    orva3::session::Event refusedEvent(const std::string& command, const std::string& argument);
    // The event of a path command that succeeded (MKD, DELE, RMD, RNTO).
    void emitFileEvent(orva3::session::EventKind kind, const std::string& request, const std::string& path,
                       const std::string& target = {});

    // The line being handled, for the records' values; the session
    // thread's alone. Before server: the server's session reads it.
    ClientLineMask lineMask;
    // Lines received while not logged in; past the bound the session ends.
    int linesBeforeLogin = 0;
    // The bound's own 421 is not recorded: its one record says it all.
    bool quietReplies = false;
    ServerSession server;
};
