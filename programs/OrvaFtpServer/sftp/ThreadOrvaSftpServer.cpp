#include "ThreadOrvaSftpServer.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include "../services/AccountRevocation.h"
#include "../services/NodeReadiness.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "../metrics/FtpMetrics.h"
#include "orva3/UtilityNumber.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"

using orva3::sftp::SftpRequest;
using orva3::sftp::SftpStatus;
using orva3::sftp::SshKeys;

namespace {

const char* const SOURCE_NAME = "ThreadOrvaSftpServer";
// The scope of a summary record for the sessions before their login.
const char* const BEFORE_LOGIN_SCOPE = "ログイン前のセッション";
constexpr int MESSAGE_LEFT_OUT = 3000017;
constexpr int MESSAGE_SECURITY_LEFT_OUT = 3000018;
// What a client is told when a limit or a drain closes its connection.
const char* const NOT_NOW = "Service not available, closing connection";

std::string number(long long value)
{
    return std::to_string(value);
}

// Closing the connection is only for a connect rule of 400 or more.
constexpr int CLOSING_CODE = 400;

// The FTP command word that does what an SFTP request does: the failure
// rules match SFTP's requests by it, so that a rule written for a download,
// an upload, a deletion or a rename fences both protocols. A request FTP
// has no word for (its facts, times and modes, links) meets no rule.
const char* ruleCommandOf(const SftpRequest& request, bool writes)
{
    switch (request.type) {
    case SSH_FXP_OPEN:
        return writes ? "STOR" : "RETR";
    case SSH_FXP_OPENDIR:
        return "LIST";
    case SSH_FXP_MKDIR:
        return "MKD";
    case SSH_FXP_RMDIR:
        return "RMD";
    case SSH_FXP_REMOVE:
        return "DELE";
    case SSH_FXP_RENAME:
        return "RNTO";
    case SSH_FXP_EXTENDED:
        return request.path == SftpRequest::PathUse::RENAMES_OVER ? "RNTO" : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

ThreadOrvaSftpServer::ThreadOrvaSftpServer(orva3::net::SocketTcp* connection,
                                           std::shared_ptr<const orva3::sftp::SshListener> listener)
    : orva3::sftp::SftpServerThread(connection, std::move(listener)), eventRecords(*this, SOURCE_NAME)
{
    addOwnSubscriber(&eventRecords);
}

ThreadOrvaSftpServer::~ThreadOrvaSftpServer()
{
    // Counted at the accept, but its thread never ran.
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
}

void ThreadOrvaSftpServer::countPeerAtAccept()
{
    enterDefender(getIpAddress());
}

void ThreadOrvaSftpServer::enterDefender(const std::string& address)
{
    overAddressLimit = !Defender::global().enter(address);
    enteredAddress = address;
}

int ThreadOrvaSftpServer::run()
{
    RecordBound::Scope& beforeLogin = *RecordBound::global().beforeLogin();
    beforeLogin.join();
    FtpMetrics::sessionStarted(LISTENER);
    const int result = orva3::sftp::SftpServerThread::run();
    FtpMetrics::sessionEnded(LISTENER);
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
    enteredAddress.clear();
    seat.leave();
    // A connection that never logged in scores its address, as FTP's does,
    // unless a limit refused it before it could.
    if (!everLoggedIn && !refusedForLimit) offend(Offence::NO_LOGIN);
    leaveScope(beforeLogin);
    if (accountScope != nullptr) leaveScope(*accountScope);
    return result;
}

// --- records -------------------------------------------------------------

std::string ThreadOrvaSftpServer::shown(const std::string& text)
{
    return orva3::convert::CodecShownText::fromSession(text, true);
}

void ThreadOrvaSftpServer::addClient(orva3::type::PairList& values) const
{
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
}

bool ThreadOrvaSftpServer::admitRecord(int code) const
{
    const int perSecond = RecordBound::global().getPerSecond();
    if (perSecond == 0) return true;
    RecordBound::Scope& scope =
        accountScope != nullptr && isLoggedIn() ? *accountScope : *RecordBound::global().beforeLogin();
    const RecordBound::Kind kind =
        orva3::log::Logger::isSecurity(code) ? RecordBound::SECURITY : RecordBound::ORDINARY;
    RecordBound::LeftOut told;
    const bool write = scope.take(kind, RecordBound::now(), perSecond, told);
    if (told.count > 0 && orva3::log::Logger::isEnabled(kind == RecordBound::SECURITY ? MESSAGE_SECURITY_LEFT_OUT
                                                                                     : MESSAGE_LEFT_OUT)) {
        orva3::type::PairList values;
        values.add("SCOPE", scope.getAccount().empty() ? std::string(BEFORE_LOGIN_SCOPE) : scope.getAccount());
        values.add("COUNT", number(told.count));
        values.add("SINCE", told.since);
        orva3::log::Logger::output(kind == RecordBound::SECURITY ? MESSAGE_SECURITY_LEFT_OUT : MESSAGE_LEFT_OUT,
                                   values, SOURCE_NAME, "ThreadOrvaSftpServer::admitRecord", __LINE__);
    }
    return write;
}

void ThreadOrvaSftpServer::leaveScope(RecordBound::Scope& scope) const
{
    if (!scope.leave()) return;
    for (RecordBound::Kind kind : {RecordBound::ORDINARY, RecordBound::SECURITY}) {
        const RecordBound::LeftOut told = scope.flush(kind, RecordBound::now());
        const int code = kind == RecordBound::SECURITY ? MESSAGE_SECURITY_LEFT_OUT : MESSAGE_LEFT_OUT;
        if (told.count == 0 || !orva3::log::Logger::isEnabled(code)) continue;
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        orva3::type::PairList values;
        values.add("SCOPE", scope.getAccount().empty() ? std::string(BEFORE_LOGIN_SCOPE) : scope.getAccount());
        values.add("COUNT", number(told.count));
        values.add("SINCE", told.since);
        orva3::log::Logger::output(code, values, SOURCE_NAME, "ThreadOrvaSftpServer::leaveScope", __LINE__);
    }
}

void ThreadOrvaSftpServer::writeLog(int code, const orva3::type::PairList& values, const char* method,
                                    int line) const
{
    if (!orva3::log::Logger::isEnabled(code) || !admitRecord(code)) return;
    // The log's texts and files are the system's.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

void ThreadOrvaSftpServer::record(int code, const orva3::type::PairList& values, const char* method, int line)
{
    writeLog(code, values, method, line);
}

void ThreadOrvaSftpServer::recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values)
{
    if (!orva3::log::Logger::isEnabled(place) || !admitRecord(place.getCode())) return;
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::record(place, values);
}

std::string ThreadOrvaSftpServer::shownText(const std::string& text) const
{
    return shown(text);
}

std::string_view ThreadOrvaSftpServer::shownView(const std::string& text, std::string& holder) const
{
    if (orva3::convert::CodecShownText::isShownAsItself(text)) return text;
    holder = shown(text);
    return holder;
}

std::string ThreadOrvaSftpServer::recordUser() const
{
    return getUser();
}

void ThreadOrvaSftpServer::emit(orva3::session::Event& event)
{
    emitEvent(event);
}

bool ThreadOrvaSftpServer::allows(orva3::session::Event& event, std::string& reason)
{
    return allowsEvent(event, reason);
}

void ThreadOrvaSftpServer::offend(Offence offence)
{
    if (scoresAddress) Defender::global().offend(getIpAddress(), offence);
}

// --- the connection ------------------------------------------------------

bool ThreadOrvaSftpServer::processConnect()
{
    // SSH has no greeting a rule could replace: a connect rule below 400
    // lets the client in, as FTP's greets it in the rule's words.
    const FailureRules::Match rule = failureRule("CONNECT", std::string());
    if (rule.found && (!rule.replies || rule.code >= CLOSING_CODE)) {
        FtpMetrics::refused(LISTENER, FtpMetrics::REFUSED_RULE);
        return false;
    }
    orva3::type::PairList values;
    addClient(values);
    if (isOverLimit()) {
        values.add("USER_NUMBER", number(dataConfig.getUserNumber()));
        writeLog(3000001, values, "ThreadOrvaSftpServer::processConnect", __LINE__);
        refuseConnection(FtpMetrics::REFUSED_LIMIT);
    } else if (overAddressLimit) {
        values.add("LIMIT", number(Defender::global().getPerAddressLimit()));
        writeLog(3000081, values, "ThreadOrvaSftpServer::processConnect", __LINE__);
        refuseConnection(FtpMetrics::REFUSED_PER_ADDRESS);
    } else if (!NodeReadiness::canServe()) {
        // Draining, or no account could log in: try again later.
    } else {
        writeLog(2000004, values, "ThreadOrvaSftpServer::processConnect", __LINE__);
        return true;
    }
    refusedForLimit = true;
    // SSH speaks no reply before its version lines: the connection closes.
    return false;
}

bool ThreadOrvaSftpServer::processClientAddress(const std::string& address, int port, bool named)
{
    if (!named) {
        // The balancer's own connection (its health check) scores nothing.
        scoresAddress = !getNetwork().isTrustedProxy(address);
        return true;
    }
    if (!Defender::global().admit(address)) {
        // Refused as at the accept: no record, its ban has one.
        refuseConnection(FtpMetrics::REFUSED_BANNED);
        scoresAddress = false;
        return false;
    }
    enterDefender(address);
    (void)port;
    return true;
}

void ThreadOrvaSftpServer::processProxyRefused(const std::string& address, int port,
                                               orva3::net::ProxyHeader::Fault fault)
{
    scoresAddress = false;
    orva3::type::PairList values;
    values.add("REASON", orva3::net::ProxyHeader::faultText(fault));
    values.add("CONNECTION", "制御接続");
    values.add("IPADDRESS", address);
    values.add("PORT", number(port));
    writeLog(3000060, values, "ThreadOrvaSftpServer::processProxyRefused", __LINE__);
}

void ThreadOrvaSftpServer::processKeyExchange(bool done, const std::string& clientVersion, const std::string& cipher)
{
    orva3::type::PairList values;
    values.add("CLIENT", shown(clientVersion));
    if (done) values.add("CIPHER", cipher);
    addClient(values);
    writeLog(done ? 2000142 : 3000143, values, "ThreadOrvaSftpServer::processKeyExchange", __LINE__);
}

// --- the login -----------------------------------------------------------

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::password(const std::string& user, const std::string& password)
{
    return logIn(user, password, std::string());
}

bool ThreadOrvaSftpServer::wouldTakeKey(const std::string& user, const SshKeys::Facts& key)
{
    std::string name;
    return win32::cp932::fromUtf8Reversible(user, name) && AccountLogin::wouldTakeKey(name, key.fingerprint);
}

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::key(const std::string& user, const SshKeys::Facts& key)
{
    return logIn(user, std::string(), key.fingerprint);
}

ThreadOrvaSftpServer::Answer ThreadOrvaSftpServer::logIn(const std::string& user, const std::string& password,
                                                         const std::string& fingerprint)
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
    request.address = getIpAddress();
    request.port = getPort();
    // SSH encrypts every login: an account that asks for TLS asks for a
    // connection nobody can read, and this is one.
    request.tls = true;
    request.listener = LISTENER;
    request.keyFingerprint = fingerprint;
    request.methodsAsked = true;
    setUser(request.user);
    // The rules of logins match the password as FTP's PASS line carries it
    // (a key's login carries none), before it is checked.
    const FailureRules::Match rule = failureRule("PASS", shown(password));
    if (rule.found) return rule.replies ? Answer::REFUSED : Answer::ENDS;

    AccountLogin::Outcome outcome = AccountLogin::logIn(request, seat, *this);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED:
    case AccountLogin::Result::SESSION_LIMIT:
        return Answer::ENDS;
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
    case AccountLogin::Result::NOT_ADMITTED:
        return Answer::REFUSED;
    case AccountLogin::Result::ACCEPTED:
        break;
    }
    noteLogin(outcome.account.getName(), outcome.home);
    // Encrypted as TLS is: an account that asks for TLS is not revoked.
    noteTls();
    accountExpiry = outcome.expiry;
    if (outcome.scope != accountScope) {
        if (accountScope != nullptr) leaveScope(*accountScope);
        outcome.scope->join();
        accountScope = outcome.scope;
    }
    loggedIn = true;
    everLoggedIn = true;
    if (outcome.shownUser != request.user) setUser(outcome.shownUser);
    // Listings name the account as every entry's owner, in UTF-8.
    std::string owner;
    if (!win32::cp932::toUtf8(outcome.account.getName(), owner)) owner.clear();
    std::unique_ptr<orva3::storage::Storage> storage = std::move(outcome.storage);
    AccountLogin::enter(outcome, *storage, request, *this);
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("METHOD", fingerprint.empty() ? "password" : "publickey");
    values.add("KEY", fingerprint);
    addClient(values);
    writeLog(2000143, values, "ThreadOrvaSftpServer::logIn", __LINE__);
    beginSession(std::move(storage), std::move(outcome.policy), owner);
    return Answer::ACCEPTED;
}

void ThreadOrvaSftpServer::processAuthenticationRefused(const std::string& user)
{
    orva3::type::PairList values;
    values.add("USER", shown(user));
    addClient(values);
    writeLog(3000142, values, "ThreadOrvaSftpServer::processAuthenticationRefused", __LINE__);
}

void ThreadOrvaSftpServer::processChannelRefused(const std::string& request)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("REQUEST", shown(request));
    addClient(values);
    writeLog(3000141, values, "ThreadOrvaSftpServer::processChannelRefused", __LINE__);
}

// --- requests --------------------------------------------------------------

ThreadOrvaSftpServer::Verdict ThreadOrvaSftpServer::processRequest(const SftpRequest& request,
                                                                  const std::string& path,
                                                                  const std::string& target, bool writes,
                                                                  std::size_t)
{
    // An account that expired while logged in ends here, as one revoked by
    // a change does.
    if (accountExpiry != 0 && std::time(nullptr) >= accountExpiry) {
        endWithReason(AccountRevocation::REASON_EXPIRED);
        return {Verdict::END, {}};
    }
    // A draining node lets what runs finish and starts nothing new.
    if (NodeReadiness::isDraining() && request.type != SSH_FXP_CLOSE) return {Verdict::END, {}};
    if (orva3::log::Logger::isEnabled(1000004)) {
        orva3::type::PairList values;
        values.add("IPADDRESS", getIpAddress());
        values.add("PORT", number(getPort()));
        values.add("USER", getUser());
        values.add("METHOD", request.name);
        values.add("CONTENTS", shown(target.empty() ? path : path + " " + target));
        writeLog(1000004, values, "ThreadOrvaSftpServer::processRequest", __LINE__);
    }
    const char* command = ruleCommandOf(request, writes);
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
    const FailureRules::Match rule = FailureRules::match(
        command, argument, getUser(), getIpAddress(), [this](int code, const orva3::type::PairList& values) {
            writeLog(code, values, "ThreadOrvaSftpServer::failureRule", __LINE__);
        });
    if (!rule.found || (command == "CONNECT" && rule.replies && rule.code < CLOSING_CODE)) return {};
    orva3::type::PairList values = rule.values;
    if (rule.replies) values.add("CODE", number(rule.code));
    values.add("USER", getUser());
    addClient(values);
    writeLog(rule.replies ? 2000020 : 2000021, values, "ThreadOrvaSftpServer::failureRule", __LINE__);
    if (!rule.replies || rule.code >= CLOSING_CODE) offend(Offence::RULE_REFUSAL);
    return rule;
}

void ThreadOrvaSftpServer::processStatus(const SftpRequest&, const SftpStatus& status)
{
    if (!orva3::log::Logger::isEnabled(1000005)) return;
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    values.add("USER", getUser());
    values.add("CODE", number(status.code));
    values.add("MESSAGE", status.message);
    writeLog(1000005, values, "ThreadOrvaSftpServer::processStatus", __LINE__);
}

void ThreadOrvaSftpServer::processPolicyRefused(const SftpRequest& request, const std::string& path, int operation,
                                                const std::string& place)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("OPERATION", orva3::session::SessionPolicy::name(operation));
    values.add("COMMAND", request.name);
    values.add("PATH", shown(place.empty() ? path : place));
    addClient(values);
    writeLog(3000061, values, "ThreadOrvaSftpServer::processPolicyRefused", __LINE__);
    emitRefused(request.name, path, "policy");
}

void ThreadOrvaSftpServer::processQuotaReached(const SftpRequest& request, const std::string& path,
                                               std::int64_t keptBytes, bool filesFull)
{
    const orva3::session::SessionPolicy& policy = getPolicy();
    const orva3::session::AccountUsage::Counts quota =
        policy.usage != nullptr ? policy.usage->getQuota() : orva3::session::AccountUsage::Counts{};
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("COMMAND", request.name);
    values.add("FILE", shown(path));
    values.add("BYTES", number(keptBytes));
    values.add("QUOTA", filesFull ? number(quota.files) + " files" : number(quota.bytes) + " bytes");
    addClient(values);
    writeLog(3000062, values, "ThreadOrvaSftpServer::processQuotaReached", __LINE__);
    emitRefused(request.name, path, "quota");
}

void ThreadOrvaSftpServer::processNameRefused(const SftpRequest& request, const std::string& path, int problem)
{
    orva3::type::PairList values;
    values.add("METHOD", request.name);
    values.add("USER", getUser());
    values.add("FILE", shown(path));
    values.add("REASON", problem < 0                                                    ? "制御文字を含む名前"
                         : problem == orva3::storage::Storage::NAME_NOT_IN_ENCODING ? "UTF-8として正しくない名前"
                                                                                    : "ディスクに保存できない長さの名前");
    addClient(values);
    writeLog(3000016, values, "ThreadOrvaSftpServer::processNameRefused", __LINE__);
}

std::string ThreadOrvaSftpServer::processEndRequested()
{
    const std::string reason = endReason();
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("REASON", reason);
    addClient(values);
    writeLog(2000060, values, "ThreadOrvaSftpServer::processEndRequested", __LINE__);
    // The client prints it: UTF-8.
    std::string told;
    return win32::cp932::toUtf8(reason, told) && !told.empty() ? told : std::string(NOT_NOW);
}

void ThreadOrvaSftpServer::processTimedOut()
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("TIMEOUT", number(timeout));
    addClient(values);
    writeLog(3000005, values, "ThreadOrvaSftpServer::processTimedOut", __LINE__);
}
