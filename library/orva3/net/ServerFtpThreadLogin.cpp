// USER, PASS, QUIT and the answer to every command the session does not know.
#include "orva3/net/ServerFtpThread.h"

#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

int ServerFtpThread::responseUser(std::string argument) {
    // A new user name ends an earlier login: only a new PASS logs in again,
    // so a session never works under a name that was not checked.
    loggedIn = false;
    EnterCriticalSection(&dataLock);
    user = argument;
    LeaveCriticalSection(&dataLock);
    return reply(DefineFtp::CODE_331, standardText(DefineFtp::CODE_331));
}

int ServerFtpThread::responsePass(std::string userName, std::string passwordText) {
    // The library's own session knows only the anonymous user; the server
    // program checks its accounts in its override.
    if (UtilityString::toUpper(userName) == "ANONYMOUS") {
        password.encode(passwordText);
        loggedIn = true;
        return reply(DefineFtp::CODE_230, standardText(DefineFtp::CODE_230));
    }
    loggedIn = false;
    return reply(DefineFtp::CODE_530, standardText(DefineFtp::CODE_530));
}

int ServerFtpThread::responseQuit() {
    return reply(DefineFtp::CODE_221, std::string(GOODBYE_TEXT) + standardText(DefineFtp::CODE_221));
}

int ServerFtpThread::responseUnknown(std::string, std::string) {
    return reply(DefineFtp::CODE_500, standardText(DefineFtp::CODE_500));
}

}  // namespace orva3::net
