#include "ThreadOrvaSftpServer.h"

#include <openssl/crypto.h>
#include <win32/codepage.h>

#include "../events/NumberField.h"
#include "../metrics/FtpMetrics.h"
#include "SftpRuleCommand.h"
#include "orva3/log/Logger.h"

using orva3::sftp::SftpRequest;
using orva3::sftp::SftpStatus;
using orva3::sftp::SshKeys;

namespace {

// constexpr: the records' places (RecordPlace) are made at compile time.
constexpr const char* SOURCE_NAME = "ThreadOrvaSftpServer";
// What a client is told when its session is ended without a reason.
const char* const NOT_NOW = "Service not available, closing connection";
// Closing the connection is only for a connect rule of 400 or more.
constexpr int CLOSING_CODE = 400;

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

ThreadOrvaSftpServer::ThreadOrvaSftpServer(orva3::net::SocketTcp* connection,
                                           std::shared_ptr<const orva3::sftp::SshListener> listener)
    : orva3::sftp::SftpServerThread(connection, std::move(listener)), server(notes(), *this, SOURCE_NAME)
{
}

ThreadOrvaSftpServer::~ThreadOrvaSftpServer() = default;

void ThreadOrvaSftpServer::countPeerAtAccept()
{
    server.countPeerAtAccept();
}

int ThreadOrvaSftpServer::run()
{
    server.begin();
    const int result = orva3::sftp::SftpServerThread::run();
    server.end(isOverLimit());
    return result;
}

void ThreadOrvaSftpServer::addClient(orva3::type::PairList& values) const
{
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
}

// --- the connection ------------------------------------------------------

bool ThreadOrvaSftpServer::processConnect()
{
    // SSH has no greeting a rule could replace: a connect rule below 400
    // lets the client in, as FTP's greets it in the rule's words.
    const FailureRules::Match rule = failureRule("CONNECT", std::string());
    if (rule.found) {
        server.refuseConnection(FtpMetrics::REFUSED_RULE);
        return false;
    }
    // SSH speaks no reply before its version lines: a connection not
    // admitted closes.
    return server.admit(isOverLimit()) == ServerSession::Admission::ADMITTED;
}

bool ThreadOrvaSftpServer::processClientAddress(const std::string& address, int port, bool named)
{
    // The engine asks of every connection; only a trusted balancer's that
    // names no client is the balancer's own (as FTP's engine asks).
    if (!named && !getNetwork().isTrustedProxy(address)) return true;
    return server.clientAddress(address, port, named);
}

void ThreadOrvaSftpServer::processProxyRefused(const std::string& address, int port,
                                               orva3::net::ProxyHeader::Fault fault)
{
    server.proxyRefused(address, port, fault, false);
}

void ThreadOrvaSftpServer::processKeyExchange(bool done, const std::string& clientVersion, const std::string& cipher)
{
    // A balancer's check connects and leaves before its key exchange ends;
    // one that ends it is a session like any other.
    if (server.isBalancersOwn()) {
        if (!done) return;
        server.becomesSession();
    }
    orva3::type::PairList values;
    values.add("CLIENT", shown(clientVersion));
    if (done) values.add("CIPHER", cipher);
    addClient(values);
    server.writeLog(done ? 2000142 : 3000143, values, "ThreadOrvaSftpServer::processKeyExchange", __LINE__);
}

// --- the login -----------------------------------------------------------

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::password(const std::string& user, const std::string& password)
{
    return logIn(user, "password", password, firstFingerprint);
}

bool ThreadOrvaSftpServer::wouldTakeKey(const std::string& user, const SshKeys::Facts& key)
{
    std::string name;
    return win32::cp932::fromUtf8Reversible(user, name) && AccountLogin::wouldTakeKey(name, key.fingerprint);
}

void ThreadOrvaSftpServer::keyRefused(const std::string&, const SshKeys::Facts&)
{
    server.offend(Offence::KEY_PROBE);
}

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::key(const std::string& user, const SshKeys::Facts& key)
{
    return logIn(user, "publickey", firstPassword, key.fingerprint);
}

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::code(const std::string& user, const std::string& code)
{
    // The steps before are checked again with the code: the login decides
    // on all at once, as FTP's does.
    return logIn(user, std::string(), firstPassword, firstFingerprint, code);
}

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::logIn(const std::string& user, const std::string& method,
                                                         const std::string& password, const std::string& fingerprint,
                                                         const std::optional<std::string>& code)
{
    // One login a connection: the channel is SFTP's once it is accepted.
    if (isLoggedIn()) return Answer::REFUSED;
    AccountLogin::Request request;
    // Accounts hold Shift_JIS: a name or password without that form is no
    // account's (and is shown escaped).
    request.hasSystemForm = win32::cp932::fromUtf8Reversible(user, request.user);
    if (!request.hasSystemForm) request.user = shown(user);
    std::string systemPassword;
    request.password = win32::cp932::fromUtf8Reversible(password, systemPassword) ? systemPassword : password;
    request.shownPassword = shown(password);
    // SSH encrypts every login: an account that asks for TLS asks for a
    // connection nobody can read, and this is one.
    request.tls = true;
    request.keyFingerprint = fingerprint;
    request.methodsAsked = true;
    request.methods = stepsProven;
    if (!method.empty()) request.methods.push_back(method);
    request.code = code;
    request.protocol = AccountProtocols::Protocol::SFTP;
    setUser(request.user);
    // The rules of logins match the password as FTP's PASS line carries it
    // (a key's login carries none), before it is checked.
    const FailureRules::Match rule = failureRule("PASS", shown(password));
    if (rule.found) return rule.replies ? Answer::REFUSED : Answer::ENDS;

    AccountLogin::Outcome outcome = server.logIn(request);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED:
    case AccountLogin::Result::SESSION_LIMIT:
        return Answer::ENDS;
    // Its object store away: never a wrong password's answer to try again.
    // The client is let in and told why at its first request; the session
    // holds no seat and scores nothing (ServerSession::logIn).
    case AccountLogin::Result::STORAGE_AWAY:
        beginAway(outcome.awayText);
        return Answer::ACCEPTED;
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
    case AccountLogin::Result::NOT_ADMITTED:
    // A directory that did not answer: a failure, its reason in the log
    // (3000760); the client may try again later.
    case AccountLogin::Result::UNAVAILABLE:
    case AccountLogin::Result::PROTOCOL_REFUSED:
        return Answer::REFUSED;
    case AccountLogin::Result::CODE_NEEDED:
    case AccountLogin::Result::STEP_NEEDED:
        stepsProven = request.methods;
        firstPassword = password;
        firstFingerprint = fingerprint;
        next = outcome.nextMethod;
        return Answer::PARTIAL;
    case AccountLogin::Result::ACCEPTED:
        break;
    }
    OPENSSL_cleanse(firstPassword.data(), firstPassword.size());
    firstPassword.clear();
    // Encrypted as TLS is: an account that asks for TLS is not revoked.
    noteTls();
    server.takeLogin(outcome);
    // Listings name the account as every entry's owner, in UTF-8.
    std::string owner;
    if (!win32::cp932::toUtf8(outcome.account.getName(), owner)) owner.clear();
    std::unique_ptr<orva3::storage::Storage> storage = std::move(outcome.storage);
    server.enter(outcome, *storage, request);
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("METHOD", outcome.methods);
    values.add("KEY", fingerprint);
    addClient(values);
    server.writeLog(2000143, values, "ThreadOrvaSftpServer::logIn", __LINE__);
    beginSession(std::move(storage), outcome.resolved.policy, owner);
    return Answer::ACCEPTED;
}

void ThreadOrvaSftpServer::processAuthenticationRefused(const std::string& user)
{
    orva3::type::PairList values;
    values.add("USER", shown(user));
    addClient(values);
    server.writeLog(3000142, values, "ThreadOrvaSftpServer::processAuthenticationRefused", __LINE__);
}

void ThreadOrvaSftpServer::processChannelRefused(const std::string& request)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("REQUEST", shown(request));
    addClient(values);
    server.writeLog(3000141, values, "ThreadOrvaSftpServer::processChannelRefused", __LINE__);
}

// --- requests --------------------------------------------------------------

ThreadOrvaSftpServer::Verdict ThreadOrvaSftpServer::processRequest(const SftpRequest& request,
                                                                  const std::string& path,
                                                                  const std::string& target, bool writes,
                                                                  std::size_t)
{
    // An account that expired meanwhile ends the session here. A draining
    // node serves the request as any other: the drain ends the session
    // once it has been idle long enough, or at its end.
    if (!server.requestTaken()) return {Verdict::END, {}};
    static constinit orva3::log::RecordPlace RECEIVED(1000004, SOURCE_NAME, "ThreadOrvaSftpServer::processRequest",
                                                      __LINE__, {"METHOD", "CONTENTS"});
    if (orva3::log::Logger::isEnabled(RECEIVED))
        server.writeLedLog(RECEIVED, {request.name, shown(target.empty() ? path : path + " " + target)});
    const char* command = SftpRuleCommand::of(request, writes);
    if (command == nullptr) return {};
    // A rename is FTP's RNFR of the path and RNTO of the target.
    const bool renames = std::string(command) == "RNTO";
    FailureRules::Match rule = failureRule(renames ? "RNFR" : command, shown(path));
    if (!rule.found && renames) rule = failureRule(command, shown(target));
    if (!rule.found) return {};
    // Dropped unanswered: an SFTP client would wait for its answer for
    // ever, so the session ends. A reply's words reach the client in
    // UTF-8 with the refusal, whatever its code: the request is not done,
    // as FTP's handler never runs.
    if (!rule.replies) return {Verdict::END, {}};
    std::string told;
    if (!win32::cp932::toUtf8(rule.message, told)) told.clear();
    return {Verdict::REFUSE, told};
}

FailureRules::Match ThreadOrvaSftpServer::failureRule(const std::string& command, const std::string& argument)
{
    const FailureRules::Match rule = server.findRule(command, argument);
    // A connect rule's greeting: SSH has none to give, the client is let in.
    if (!rule.found || (command == "CONNECT" && rule.replies && rule.code < CLOSING_CODE)) return {};
    server.recordRule(rule);
    return rule;
}

void ThreadOrvaSftpServer::processStatus(const SftpRequest&, const SftpStatus& status)
{
    static constinit orva3::log::RecordPlace SENT(1000005, SOURCE_NAME, "ThreadOrvaSftpServer::processStatus",
                                                  __LINE__, {"CODE", "MESSAGE"});
    const NumberField code(status.code);
    server.writeLedLog(SENT, {code.view(), status.message != nullptr ? status.message : ""});
}

void ThreadOrvaSftpServer::processPolicyRefused(const SftpRequest& request, const std::string& path, int operation,
                                                const std::string& place)
{
    server.policyRefused(request.name, operation, shown(place.empty() ? path : place),
                         fileEvent(orva3::session::EventKind::REFUSED, request.name, path));
}

void ThreadOrvaSftpServer::processQuotaReached(const SftpRequest& request, const std::string& path,
                                               std::int64_t keptBytes, bool filesFull)
{
    server.quotaReached(request.name, shown(path), keptBytes, filesFull, getPolicy(),
                        fileEvent(orva3::session::EventKind::REFUSED, request.name, path));
}

void ThreadOrvaSftpServer::processStoreUnavailable(const SftpRequest& request, const std::string& path,
                                                   std::int64_t keptBytes)
{
    server.storeUnavailable(request.name, shown(path), keptBytes,
                            fileEvent(orva3::session::EventKind::REFUSED, request.name, path));
}

void ThreadOrvaSftpServer::processNameRefused(const SftpRequest& request, const std::string& path, int problem)
{
    server.nameRefused(request.name, shown(path), problem < 0, problem);
}

std::string ThreadOrvaSftpServer::processEndRequested()
{
    const std::string reason = server.recordEndRequested();
    // The client prints it: UTF-8.
    std::string told;
    return win32::cp932::toUtf8(reason, told) && !told.empty() ? told : std::string(NOT_NOW);
}

void ThreadOrvaSftpServer::processTimedOut()
{
    server.recordTimedOut(timeout, "ThreadOrvaSftpServer::processTimedOut", __LINE__);
}
