// The greeting and the login: PASS is FTP's mapping of the server's login
// (AccountLogin, the same for every protocol) onto its replies: 230, 530,
// and 421 for a banned address, an account at its session limit or a
// directory of accounts that did not answer.
#include "ThreadOrvaFtpServer.h"

#include "../services/NodeReadiness.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include "../metrics/FtpMetrics.h"
#include "../records/AccountProtocols.h"
#include "../records/HomeFolder.h"
#include "orva3/define/DefineFtp.h"

using orva3::define::DefineFtp;

namespace {

// 530's words for a right password over a protocol the account may not use.
const char* const PROTOCOL_REFUSED = "This account may not log in over FTP.";
const char* const TLS_NEEDED = "This account logs in over FTPS only: send AUTH TLS first.";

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
        server.refuseConnection(FtpMetrics::REFUSED_RULE);
        return ruled;
    }

    noteConnected();
    switch (server.admit(isOverLimit())) {
    case ServerSession::Admission::ADMITTED:
        sendCodeText(DefineFtp::CODE_220, getBanner() + DefineFtp::getResponseMessage(DefineFtp::CODE_220));
        break;
    case ServerSession::Admission::OVER_ADDRESS_LIMIT: {
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        // The session ends here: its loop finds the connection shut.
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        break;
    }
    case ServerSession::Admission::NOT_READY:
        // Draining, or no account could log in: a balancer's check takes
        // the 421 for "send no one here", a client for "try again later";
        // an administrator reads why.
        greetingRefused = true;
        sendCodeText(DefineFtp::CODE_421, NodeReadiness::refusalText());
        break;
    case ServerSession::Admission::OVER_LIMIT:
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        break;
    }
    return -1;
}

void ThreadOrvaFtpServer::processClosedOverLimit()
{
    server.refuseOverLimit();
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
    request.tls = isControlSecured();
    // An account with a second factor takes its code after the password:
    // "PASS secret:123456".
    request.codeInPassword = true;

    AccountLogin::Outcome outcome = server.logIn(request);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED: {
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        return DefineFtp::CODE_421;
    }
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
    case AccountLogin::Result::CODE_NEEDED:
    case AccountLogin::Result::STEP_NEEDED:
        loggedIn = false;
        return sendCodeText(DefineFtp::CODE_530, DefineFtp::getResponseMessage(DefineFtp::CODE_530));
    case AccountLogin::Result::NOT_ADMITTED:
    case AccountLogin::Result::SESSION_LIMIT:
    // A directory that did not answer, or the account's store away: 421,
    // a temporary refusal (try again later), never 530.
    case AccountLogin::Result::UNAVAILABLE:
    case AccountLogin::Result::STORAGE_AWAY: {
        loggedIn = false;
        setPolicy(orva3::session::SessionPolicy());
        const bool ends = outcome.result != AccountLogin::Result::NOT_ADMITTED;
        const int code = ends ? DefineFtp::CODE_421 : DefineFtp::CODE_530;
        sendCodeText(code, DefineFtp::getResponseMessage(code));
        // The limit's 421 ends the session.
        if (ends) endsAfterReply = true;
        return code;
    }
    case AccountLogin::Result::PROTOCOL_REFUSED:
        loggedIn = false;
        // Not the wrong password's words: the password was right.
        return sendCodeText(DefineFtp::CODE_530, request.tls || !AccountProtocols::allows(
                                                                     outcome.account.getLimits().protocols,
                                                                     AccountProtocols::Protocol::FTP, true)
                                                     ? PROTOCOL_REFUSED
                                                     : TLS_NEEDED);
    case AccountLogin::Result::ACCEPTED:
        break;
    }

    setStorage(std::move(outcome.storage));
    setPolicy(outcome.resolved.policy);
    // FTPS alone: the account's listings and transfers need PROT P too.
    if (AccountProtocols::needsProtectedData(outcome.account.getLimits().protocols)) requireProtectedData();
    server.takeLogin(outcome);
    server.enter(outcome, getStorage(), request);
    return sendCodeText(DefineFtp::CODE_230, DefineFtp::getResponseMessage(DefineFtp::CODE_230));
}
