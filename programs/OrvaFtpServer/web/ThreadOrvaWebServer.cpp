#include "ThreadOrvaWebServer.h"

#include <win32/codepage.h>

#include "../events/NumberField.h"
#include "../login/AccountSecondFactor.h"
#include "WebSignOn.h"
#include "../session/FileEvents.h"
#include "../metrics/FtpMetrics.h"
#include "orva3/log/Logger.h"
#include "orva3/session/EventPaths.h"
#include "orva3/session/Events.h"
#include "orva3/session/SessionPolicy.h"

using orva3::session::Event;
using orva3::session::EventKind;
using orva3::session::EventResult;

namespace {

// constexpr: the records' places (RecordPlace) are made at compile time.
constexpr const char* SOURCE_NAME = "ThreadOrvaWebServer";
// Closing the connection is only for a connect rule of 400 or more.
constexpr int CLOSING_CODE = 400;

}  // namespace

ThreadOrvaWebServer::ThreadOrvaWebServer(orva3::net::SocketTcp* connection,
                                         std::shared_ptr<const orva3::webdav::WebListener> listener)
    : orva3::webdav::WebDavServerThread(connection, std::move(listener)), server(notes(), *this, SOURCE_NAME)
{
}

ThreadOrvaWebServer::~ThreadOrvaWebServer() = default;

void ThreadOrvaWebServer::countPeerAtAccept()
{
    server.countPeerAtAccept();
}

int ThreadOrvaWebServer::run()
{
    server.begin();
    const int result = orva3::webdav::WebDavServerThread::run();
    server.end(isOverLimit());
    return result;
}

// --- the connection ------------------------------------------------------

bool ThreadOrvaWebServer::processConnect()
{
    // HTTP has no greeting a rule could replace: a connect rule below 400
    // lets the client in, as FTP's greets it in the rule's words.
    const FailureRules::Match rule = failureRule("CONNECT", std::string());
    if (rule.found) {
        server.refuseConnection(FtpMetrics::REFUSED_RULE);
        return false;
    }
    // Nothing is answered before the client's TLS hello: a connection not
    // admitted closes.
    return server.admit(isOverLimit()) == ServerSession::Admission::ADMITTED;
}

bool ThreadOrvaWebServer::processClientAddress(const std::string& address, int port, bool named)
{
    // The engine asks of every connection; only a trusted balancer's that
    // names no client is the balancer's own (as FTP's engine asks).
    if (!named && !getNetwork().isTrustedProxy(address)) return true;
    return server.clientAddress(address, port, named);
}

void ThreadOrvaWebServer::processProxyRefused(const std::string& address, int port,
                                              orva3::net::ProxyHeader::Fault fault)
{
    server.proxyRefused(address, port, fault, false);
}

void ThreadOrvaWebServer::processReceived(const std::string& method, const std::string& url)
{
    // A balancer's check connects (and shakes hands) and leaves; one that
    // sends a request is a session like any other.
    if (server.isBalancersOwn()) server.becomesSession();
    static constinit orva3::log::RecordPlace RECEIVED(1000004, SOURCE_NAME, "ThreadOrvaWebServer::processReceived",
                                                      __LINE__, {"METHOD", "CONTENTS"});
    if (orva3::log::Logger::isEnabled(RECEIVED)) server.writeLedLog(RECEIVED, {shown(method), shown(url)});
}

// --- the login -----------------------------------------------------------

ThreadOrvaWebServer::LoginAnswer ThreadOrvaWebServer::logIn(const std::string& user, const std::string& password)
{
    AccountLogin::Request request;
    // Accounts hold Shift_JIS: a name or password without that form is no
    // account's (and is shown escaped).
    request.hasSystemForm = win32::cp932::fromUtf8Reversible(user, request.user);
    if (!request.hasSystemForm) request.user = shown(user);
    std::string systemPassword;
    request.password = win32::cp932::fromUtf8Reversible(password, systemPassword) ? systemPassword : password;
    request.shownPassword = shown(password);
    // Basic credentials travel inside TLS only: this is a TLS login.
    request.tls = true;
    // An account with a second factor takes its code after the password
    // (Basic's "secret:123456"; the web client's form puts it there).
    // A cookie's later connection whose login proved it: the password alone.
    request.codeInPassword = !isFactorProven();
    request.factorProven = isFactorProven();
    request.protocol = AccountProtocols::Protocol::WEB;
    // A single sign-on's: the provider proved who it is, no password.
    request.signedOn = isSignedOn();
    signOnRefusal = "refused";
    setUser(request.user);
    // The rules of logins match the password as FTP's PASS line carries it.
    const FailureRules::Match rule = failureRule("PASS", shown(password));
    if (rule.found) return rule.replies ? LoginAnswer::REFUSED : LoginAnswer::ENDS;

    AccountLogin::Outcome outcome = server.logIn(request);
    if (request.signedOn) signOnRefusal = WebSignOn::refusalOf(outcome);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED:
    case AccountLogin::Result::SESSION_LIMIT:
    // A directory that did not answer: no 401, which a client takes for a
    // wrong password.
    case AccountLogin::Result::UNAVAILABLE:
    case AccountLogin::Result::STORAGE_AWAY:
        return LoginAnswer::ENDS;
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
    case AccountLogin::Result::NOT_ADMITTED:
    case AccountLogin::Result::CODE_NEEDED:
    case AccountLogin::Result::STEP_NEEDED:
    case AccountLogin::Result::PROTOCOL_REFUSED:
        return LoginAnswer::REFUSED;
    case AccountLogin::Result::ACCEPTED:
        break;
    }
    server.takeLogin(outcome);
    fromDirectory = outcome.fromDirectory();
    codeTaken = request.codeInPassword && !outcome.fromDirectory() && AccountSecondFactor::isAsked(outcome.account);
    std::unique_ptr<orva3::storage::Storage> storage = std::move(outcome.storage);
    server.enter(outcome, *storage, request);
    beginSession(std::move(storage), outcome.resolved.policy, outcome.account.getName());
    return LoginAnswer::ACCEPTED;
}

bool ThreadOrvaWebServer::tookSecondFactor(std::string& password) const
{
    if (!codeTaken) return false;
    std::string alone;
    std::string code;
    AccountSecondFactor::split(password, alone, code);
    password = alone;
    return true;
}

// --- requests --------------------------------------------------------------

ThreadOrvaWebServer::Verdict ThreadOrvaWebServer::processRequest(const std::string&, const std::vector<RuleAsk>& asks)
{
    // An account that expired meanwhile ends the session here. A draining
    // node serves the request as any other: the drain ends the session
    // once it has been idle long enough, or at its end.
    if (!server.requestTaken()) return {Verdict::END, {}};
    for (const RuleAsk& ask : asks) {
        const FailureRules::Match rule = failureRule(ask.command, shown(ask.path));
        if (!rule.found) continue;
        // Dropped unanswered: the connection closes. A reply's words reach
        // the client in UTF-8 with the refusal, whatever its code: the
        // request is not done, as FTP's handler never runs.
        if (!rule.replies) return {Verdict::END, {}};
        std::string told;
        if (!win32::cp932::toUtf8(rule.message, told)) told.clear();
        return {Verdict::REFUSE, told};
    }
    return {};
}

FailureRules::Match ThreadOrvaWebServer::failureRule(const std::string& command, const std::string& argument)
{
    const FailureRules::Match rule = server.findRule(command, argument);
    // A connect rule's greeting: HTTP has none to give, the client is let in.
    if (!rule.found || (command == "CONNECT" && rule.replies && rule.code < CLOSING_CODE)) return {};
    server.recordRule(rule);
    return rule;
}

void ThreadOrvaWebServer::processStatus(const std::string& method, int code)
{
    static constinit orva3::log::RecordPlace SENT(1000005, SOURCE_NAME, "ThreadOrvaWebServer::processStatus", __LINE__,
                                                  {"CODE", "MESSAGE"});
    const NumberField number(code);
    server.writeLedLog(SENT, {number.view(), shown(method)});
}

void ThreadOrvaWebServer::processPolicyRefused(const std::string& method, const std::string& path, int operation,
                                               const std::string& place)
{
    server.policyRefused(method, operation, shown(place.empty() ? path : place),
                         fileEvent(EventKind::REFUSED, method, path));
}

void ThreadOrvaWebServer::processQuotaReached(const std::string& method, const std::string& path,
                                              std::int64_t keptBytes, bool filesFull)
{
    server.quotaReached(method, shown(path), keptBytes, filesFull, getPolicy(),
                        fileEvent(EventKind::REFUSED, method, path));
}

void ThreadOrvaWebServer::processStoreUnavailable(const std::string& method, const std::string& path,
                                                  std::int64_t keptBytes)
{
    server.storeUnavailable(method, shown(path), keptBytes, fileEvent(EventKind::REFUSED, method, path));
}

void ThreadOrvaWebServer::processNameRefused(const std::string& method, const std::string& path, int problem)
{
    server.nameRefused(method, shown(path), problem < 0, problem);
}

void ThreadOrvaWebServer::processEndRequested()
{
    // HTTP has no word for it: the connection closes.
    server.recordEndRequested();
}

void ThreadOrvaWebServer::processTimedOut()
{
    server.recordTimedOut(timeout, "ThreadOrvaWebServer::processTimedOut", __LINE__);
}

// --- what requests did, as the events FTP's commands make ------------------

Event ThreadOrvaWebServer::fileEvent(EventKind kind, const std::string& request, const std::string& path,
                                     const std::string& target) const
{
    return FileEvents::of(kind, request, path, target, getStorage());
}

void ThreadOrvaWebServer::processTransferEnded(const Transfer& transfer)
{
    Event event;
    event.kind = transfer.direction == Direction::DOWNLOAD ? EventKind::DOWNLOAD : EventKind::UPLOAD;
    event.result = transfer.completed ? EventResult::OK : EventResult::FAILED;
    // Named by the FTP command it is (RETR, STOR), so that the transfer log
    // and tools that count one count every protocol's.
    event.request = transfer.command;
    event.named = transfer.path;
    event.path = transfer.place;
    event.diskPath = orva3::session::EventPaths::diskPathOf(getStorage(), transfer.location);
    event.bytes = transfer.bytes;
    event.milliseconds = transfer.milliseconds;
    server.transferEnded(event, transfer.fault, transfer.error);
}

void ThreadOrvaWebServer::processChanged(const std::string& method, EventKind kind, const std::string& path,
                                         const std::string& target)
{
    Event event = fileEvent(kind, method, path, target);
    server.emit(event);
}

bool ThreadOrvaWebServer::processUploadAsked(const std::string& method, const std::string& path, int operation)
{
    if (!orva3::session::Events::isGated(EventKind::UPLOAD)) return true;
    const char* command = operation == orva3::session::SessionPolicy::OP_APPEND ? "APPE" : "STOR";
    Event asked = fileEvent(EventKind::UPLOAD, command, path);
    std::string reason;
    if (server.allows(asked, reason)) return true;
    server.emitRefused(fileEvent(EventKind::REFUSED, method, path), reason);
    return false;
}
