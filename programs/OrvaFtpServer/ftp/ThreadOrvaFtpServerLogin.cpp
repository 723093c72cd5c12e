// The greeting and the login: PASS is FTP's mapping of the server's login
// (AccountLogin, the same for every protocol) onto its replies: 230, 530,
// and 421 for a banned address or an account at its session limit.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include "../events/ConnectionRefusals.h"
#include "../metrics/FtpMetrics.h"
#include "../records/HomeFolder.h"
#include "../services/NodeReadiness.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

using orva3::UtilityString;
using orva3::define::DefineFtp;

namespace {

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

std::string ThreadOrvaFtpServer::trimPathEnd(const std::string& path)
{
    return HomeFolder::trimPathEnd(path);
}

std::string ThreadOrvaFtpServer::makeHomePath(const std::string& rootDir,
                                              const std::string& userDir,
                                              const std::string& accountName,
                                              std::string& homeText)
{
    return HomeFolder::path(rootDir, userDir, accountName, homeText);
}

int ThreadOrvaFtpServer::responseConnect()
{
    const int ruled = failureResponse("CONNECT", "");
    if (ruled != FAILURE_NONE) {
        refuseConnection(FtpMetrics::REFUSED_RULE);
        return ruled;
    }

    noteConnected();
    int code = DefineFtp::CODE_220;
    std::string text;
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    if (overAddressLimit && !isOverLimit()) {
        values.add("LIMIT", number(Defender::global().getPerAddressLimit()));
        writeLog(3000081, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
        refuseConnection(FtpMetrics::REFUSED_PER_ADDRESS);
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        // The session ends here: its loop finds the connection shut.
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        return -1;
    }
    if (!isOverLimit() && !NodeReadiness::canServe()) {
        // Draining, or no account could log in: a balancer's check takes
        // the 421 for "send no one here", a client for "try again later";
        // an administrator reads why.
        code = DefineFtp::CODE_421;
        text = NodeReadiness::refusalText();
        greetingRefused = true;
    } else if (!isOverLimit()) {
        text = getBanner() + DefineFtp::getResponseMessage(DefineFtp::CODE_220);
        writeConnected();
    } else {
        code = DefineFtp::CODE_421;
        text = DefineFtp::getResponseMessage(DefineFtp::CODE_421);
        writeOverLimit("ThreadOrvaFtpServer::responseConnect", __LINE__);
    }
    sendCodeText(code, text);
    return -1;
}

void ThreadOrvaFtpServer::writeConnected() const
{
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(2000004, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
}

void ThreadOrvaFtpServer::processClosedOverLimit()
{
    writeOverLimit("ThreadOrvaFtpServer::processClosedOverLimit", __LINE__);
}

void ThreadOrvaFtpServer::writeOverLimit(const char* method, int line)
{
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    values.add("USER_NUMBER", number(dataConfig.getUserNumber()));
    writeLog(3000001, values, method, line);
    refuseConnection(FtpMetrics::REFUSED_LIMIT);
}

int ThreadOrvaFtpServer::responsePass(std::string userName, std::string password)
{
    AccountLogin::Request request;
    request.user = userName;
    request.hasSystemForm = !userWithoutSystemForm;
    // An anonymous client's address as the records show it.
    request.shownPassword = shown(password);
    // Accounts hold Shift_JIS: a UTF-8 client's password is checked in that
    // form when it has one (the user name was taken so at USER).
    std::string systemPassword;
    request.password =
        isUtf8Names() && win32::cp932::fromUtf8Reversible(password, systemPassword) ? systemPassword : password;
    request.address = getIpAddress();
    request.port = getPort();
    request.tls = isControlSecured();
    request.listener = listenerName();

    AccountLogin::Outcome outcome = AccountLogin::logIn(request, seat, *this);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED: {
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        return DefineFtp::CODE_421;
    }
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
        loggedIn = false;
        return sendCodeText(DefineFtp::CODE_530, DefineFtp::getResponseMessage(DefineFtp::CODE_530));
    case AccountLogin::Result::NOT_ADMITTED:
    case AccountLogin::Result::SESSION_LIMIT: {
        loggedIn = false;
        setPolicy(orva3::session::SessionPolicy());
        const bool ends = outcome.result == AccountLogin::Result::SESSION_LIMIT;
        const int code = ends ? DefineFtp::CODE_421 : DefineFtp::CODE_530;
        sendCodeText(code, DefineFtp::getResponseMessage(code));
        // The limit's 421 ends the session.
        if (ends) endsAfterReply = true;
        return code;
    }
    case AccountLogin::Result::ACCEPTED:
        break;
    }

    setStorage(std::move(outcome.storage));
    noteLogin(outcome.account.getName(), outcome.home);
    accountExpiry = outcome.expiry;
    setPolicy(std::move(outcome.policy));
    if (outcome.scope != accountScope) {
        if (accountScope != nullptr) leaveScope(*accountScope);
        outcome.scope->join();
        accountScope = outcome.scope;
    }
    loggedIn = true;
    everLoggedIn = true;
    if (outcome.shownUser != userName) setUser(outcome.shownUser);
    AccountLogin::enter(outcome, getStorage(), request, *this);
    return sendCodeText(DefineFtp::CODE_230, DefineFtp::getResponseMessage(DefineFtp::CODE_230));
}

void ThreadOrvaFtpServer::record(int code, const orva3::type::PairList& values, const char* method, int line)
{
    writeLog(code, values, method, line);
}

void ThreadOrvaFtpServer::recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values)
{
    writeLog(place, values);
}

std::string ThreadOrvaFtpServer::shownText(const std::string& text) const
{
    return shown(text);
}

std::string ThreadOrvaFtpServer::recordUser() const
{
    return getUser();
}

void ThreadOrvaFtpServer::refuseConnection(const char* cause)
{
    FtpMetrics::refused(listenerName(), cause);
    orva3::session::Event event = ConnectionRefusals::event(cause);
    emitEvent(event);
}

void ThreadOrvaFtpServer::emit(orva3::session::Event& event)
{
    emitEvent(event);
}

bool ThreadOrvaFtpServer::allows(orva3::session::Event& event, std::string& reason)
{
    return allowsEvent(event, reason);
}
