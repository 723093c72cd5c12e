// USER, PASS, QUIT and the answer to every command the session does not know.
#include "orva3/ftp/ServerFtpThread.h"

#include <win32/codepage.h>

#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

int ServerFtpThread::responseUser(std::string argument) {
    // A new user name ends an earlier login: only a new PASS logs in again,
    // so a session never works under a name that was not checked.
    loggedIn = false;
    // Accounts hold Shift_JIS names: a UTF-8 client's name is taken in that
    // form, and one that has none is kept as shown text and logs in as
    // nobody.
    std::string name = argument;
    userWithoutSystemForm = false;
    if (utf8Names && !win32::cp932::fromUtf8Reversible(argument, name)) {
        name = convert::CodecShownText::fromUtf8(argument);
        userWithoutSystemForm = true;
    }
    setUser(name);
    return reply(DefineFtp::CODE_331, standardText(DefineFtp::CODE_331));
}

int ServerFtpThread::responsePass(std::string userName, std::string passwordText) {
    // The library's own session knows only the anonymous user; the server
    // program checks its accounts in its override.
    if (!userWithoutSystemForm && UtilityString::toUpper(userName) == "ANONYMOUS") {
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
