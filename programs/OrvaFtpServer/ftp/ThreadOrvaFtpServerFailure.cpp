// The administrator's failure rules (FailureRules, through the server's
// session) on an FTP session: the rule's reply sent in the rule's words,
// or the line dropped unanswered; the rule's record follows the reply.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

#include "orva3/ftp/ResponseFtp.h"

namespace {

// Closing the connection is only for a refused connect of 400 or more.
constexpr int CLOSING_CODE = 400;
constexpr int SHUTDOWN_BOTH = 3;

}  // namespace

int ThreadOrvaFtpServer::failureResponse(std::string command, std::string argument)
{
    const FailureRules::Match rule = server.findRule(command, argument);
    if (!rule.found) return FAILURE_NONE;
    if (rule.replies) {
        orva3::net::ResponseFtp response;
        response.setCode(rule.code);
        // The administrator's text is Shift_JIS; a UTF-8 session's
        // client reads it in UTF-8 (and its record shows it back).
        std::string text = rule.message;
        std::string utf8;
        if (isUtf8Names() && win32::cp932::toUtf8(text, utf8)) text = utf8;
        response.setText(text);
        sendReply(&response);
        if (command == "CONNECT" && rule.code >= CLOSING_CODE) {
            orva3::net::SocketTcp* control = getSocket();
            if (control != nullptr) control->shutdown(SHUTDOWN_BOTH);
        }
    }
    server.recordRule(rule);
    return rule.replies ? rule.code : FAILURE_NO_REPLY;
}
