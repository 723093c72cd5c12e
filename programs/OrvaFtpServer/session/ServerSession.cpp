// A session's life, its connection (the balancer's header, the defender,
// admission), each request's first step, the failure rules and the login.
#include "ServerSession.h"

#include <win32/names.h>

#include "../defender/Defender.h"
#include "../events/ConnectionRefusals.h"
#include "../metrics/FtpMetrics.h"
#include "../services/AccountAdmission.h"
#include "../services/AccountRevocation.h"
#include "../services/DirectoryAnswers.h"
#include "../services/NodeReadiness.h"
#include "../services/ProgramGlobals.h"

namespace {

// A rule's answer of 400 or more refuses: it scores its client.
constexpr int REFUSING_CODE = 400;

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

ServerSession::ServerSession(orva3::session::Session::Notes sessionNotes, Protocol& protocol, const char* source)
    : notes(sessionNotes), session(sessionNotes.session()), protocol(protocol), source(source),
      eventRecords(*this, source)
{
    notes.addOwnSubscriber(&eventRecords);
}

ServerSession::~ServerSession()
{
    // Counted at the accept, but its thread never ran.
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
}

void ServerSession::countPeerAtAccept()
{
    enterDefender(session.getIpAddress());
}

void ServerSession::enterDefender(const std::string& address)
{
    overAddressLimit = !Defender::global().enter(address);
    enteredAddress = address;
}

void ServerSession::begin()
{
    notes.noteActive();
    RecordBound::global().beforeLogin()->join();
    FtpMetrics::sessionStarted(session.listenerName());
}

void ServerSession::end(bool overLimit)
{
    if (session.isLoggedIn()) {
        // However it ended: the client's leave, a time-out, a stop.
        orva3::session::Event logout;
        logout.kind = orva3::session::EventKind::LOGOUT;
        logout.request = "logout";
        emit(logout);
    }
    FtpMetrics::sessionEnded(session.listenerName());
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
    enteredAddress.clear();
    seat.leave();
    // A connection that never logged in scores its address, unless the
    // server refused it before it could, or its failed login scored it.
    if (!everLoggedIn && !failedLoginScored && !overLimit && !overAddressLimit && !notReady)
        offend(Offence::NO_LOGIN);
    leaveScope(*RecordBound::global().beforeLogin());
    if (accountScope != nullptr) leaveScope(*accountScope);
}

// --- the connection --------------------------------------------------------

bool ServerSession::clientAddress(const std::string& address, int port, bool named)
{
    if (!named) {
        // A health check comes every second or two: counted, not recorded
        // five times over, nor listed.
        scoresAddress = false;
        notes.noteBalancersOwn(true);
        FtpMetrics::balancerConnection(session.listenerName());
        return true;
    }
    notes.setPeer(address, port);
    if (!Defender::global().admit(address)) {
        // Refused as at the accept: no record, its ban has one.
        refuseConnection(FtpMetrics::REFUSED_BANNED);
        scoresAddress = false;
        return false;
    }
    enterDefender(address);
    return true;
}

void ServerSession::proxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault,
                                 bool data)
{
    if (!data) scoresAddress = false;
    orva3::type::PairList values;
    values.add("REASON", orva3::net::ProxyHeader::faultText(fault));
    values.add("CONNECTION", data ? "データ接続" : "制御接続");
    values.add("IPADDRESS", address);
    values.add("PORT", number(port));
    writeLog(3000060, values, "ThreadOrvaFtpServer::processProxyRefused", __LINE__);
}

void ServerSession::becomesSession()
{
    if (!isBalancersOwn()) return;
    notes.noteBalancersOwn(false);
    writeConnected();
}

void ServerSession::writeConnected() const
{
    orva3::type::PairList values;
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(2000004, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
}

ServerSession::Admission ServerSession::admit(bool overLimit)
{
    if (overLimit) {
        refuseOverLimit();
        return Admission::OVER_LIMIT;
    }
    if (overAddressLimit) {
        orva3::type::PairList values;
        values.add("IPADDRESS", session.getIpAddress());
        values.add("PORT", number(session.getPort()));
        values.add("LIMIT", number(Defender::global().getPerAddressLimit()));
        writeLog(3000081, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
        refuseConnection(FtpMetrics::REFUSED_PER_ADDRESS);
        return Admission::OVER_ADDRESS_LIMIT;
    }
    if (!NodeReadiness::canServe()) {
        // Draining, or no account could log in: a balancer's check takes
        // it for "send no one here", a client for "try again later".
        notReady = true;
        return Admission::NOT_READY;
    }
    writeConnected();
    return Admission::ADMITTED;
}

void ServerSession::refuseOverLimit()
{
    orva3::type::PairList values;
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    values.add("USER_NUMBER", number(dataConfig.getUserNumber()));
    writeLog(3000001, values, "ThreadOrvaFtpServer::writeOverLimit", __LINE__);
    refuseConnection(FtpMetrics::REFUSED_LIMIT);
}

void ServerSession::refuseConnection(const char* cause)
{
    FtpMetrics::refused(session.listenerName(), cause);
    orva3::session::Event event = ConnectionRefusals::event(cause);
    emit(event);
}

void ServerSession::offend(Offence offence)
{
    if (offence == Offence::FAILED_LOGIN) failedLoginScored = true;
    if (scoresAddress) Defender::global().offend(session.getIpAddress(), offence);
}

// --- requests --------------------------------------------------------------

bool ServerSession::requestTaken()
{
    // A draining server serves a session at work on: ServiceDrain ends it
    // once it has been idle long enough.
    notes.noteActive();
    // An edit the session outlived reaches it here, between requests.
    if (session.isLoggedIn() && session.getAccountEdits() != accountEdits) takeAccountEdit();
    // An account that expired while logged in ends here, as one revoked by
    // a change does: the request is not served, the end tells why.
    if (accountExpiry != 0 && session.isLoggedIn() && std::time(nullptr) >= accountExpiry) {
        session.endWithReason(AccountRevocation::REASON_EXPIRED);
        return false;
    }
    return true;
}

void ServerSession::takeAccountEdit()
{
    accountEdits = session.getAccountEdits();
    orva3::storage::Storage* storage = protocol.policyStorage();
    if (storage == nullptr) return;
    // The account the login resolved, made anew as the login made it (a
    // directory user's through the groups the directory last gave it); one
    // gone is the revocation's to end.
    orva3::session::ResolvedAccount resolved = session.getResolvedAccount();
    // What the external source made of the account stands for the login.
    if (resolved.amended) return;
    const DataAccount account = AccountRevocation::accountOf(resolved.name);
    if (account.getId() < 0) return;
    resolved.policy = AccountLogin::policyAfterEdit(account, *storage);
    if (resolved.isDirectoryUser()) {
        if (const auto answer = DirectoryAnswers::global().answerOf(resolved.name)) resolved.groups = answer->groups;
    }
    notes.noteLogin(resolved);
    protocol.takePolicy(resolved.policy);
    accountExpiry = AccountAdmission::expiryMoment(account.getLimits().expires);
}

FailureRules::Match ServerSession::findRule(const std::string& command, const std::string& argument)
{
    return FailureRules::match(command, argument, session.getUser(), session.getIpAddress(),
                               [this](int code, const orva3::type::PairList& values) {
                                   writeLog(code, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
                               });
}

void ServerSession::recordRule(const FailureRules::Match& rule)
{
    orva3::type::PairList values = rule.values;
    if (rule.replies) values.add("CODE", number(rule.code));
    values.add("USER", session.getUser());
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(rule.replies ? 2000020 : 2000021, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
    if (!rule.replies || rule.code >= REFUSING_CODE) offend(Offence::RULE_REFUSAL);
}

// --- the login -------------------------------------------------------------

AccountLogin::Outcome ServerSession::logIn(AccountLogin::Request& request)
{
    request.address = session.getIpAddress();
    request.port = session.getPort();
    request.listener = session.listenerName();
    AccountLogin::Outcome outcome = AccountLogin::logIn(request, seat, *this);
    // The account's store away is the server's failure, not the client's:
    // the session's end scores nothing, as a node not ready scores nothing.
    if (outcome.result == AccountLogin::Result::STORAGE_AWAY) notReady = true;
    return outcome;
}

void ServerSession::takeLogin(const AccountLogin::Outcome& outcome)
{
    notes.noteLogin(outcome.resolved);
    accountExpiry = outcome.expiry;
    // The login's policy is the account as it stands now.
    accountEdits = session.getAccountEdits();
    if (outcome.scope != accountScope) {
        if (accountScope != nullptr) leaveScope(*accountScope);
        outcome.scope->join();
        accountScope = outcome.scope;
    }
    notes.setLoggedIn(true);
    everLoggedIn = true;
    if (outcome.shownUser != session.getUser()) notes.setUser(outcome.shownUser);
}

void ServerSession::enter(const AccountLogin::Outcome& outcome, orva3::storage::Storage& storage,
                          const AccountLogin::Request& request)
{
    AccountLogin::enter(outcome, storage, request, *this);
}

void ServerSession::emit(orva3::session::Event& event)
{
    // Its subscribers write the system's records and files.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    notes.emitEvent(event);
}

bool ServerSession::allows(orva3::session::Event& event, std::string& reason)
{
    return notes.allowsEvent(event, reason);
}
