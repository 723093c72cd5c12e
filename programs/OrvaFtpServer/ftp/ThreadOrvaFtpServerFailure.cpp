// The administrator's failure rules (FailureRules) on an FTP session: the
// rule's reply sent in the rule's words, or the line dropped unanswered.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

#include "../services/FailureRules.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/ftp/ResponseFtp.h"

namespace {

// Closing the connection is only for a refused connect of 400 or more.
constexpr int CLOSING_CODE = 400;
constexpr int SHUTDOWN_BOTH = 3;

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

int ThreadOrvaFtpServer::failureResponse(std::string command, std::string argument)
{
    const std::string user = getUser();
    const std::string address = getIpAddress();
    const FailureRules::Match rule =
        FailureRules::match(command, argument, user, address, [this](int code, const orva3::type::PairList& values) {
            writeLog(code, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
        });
    if (!rule.found) return FAILURE_NONE;
    orva3::type::PairList values = rule.values;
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
        values.add("CODE", number(rule.code));
        values.add("USER", user);
        values.add("IPADDRESS", address);
        values.add("PORT", number(getPort()));
        writeLog(2000020, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
        if (rule.code >= CLOSING_CODE) offend(Offence::RULE_REFUSAL);
        return rule.code;
    }
    values.add("USER", user);
    values.add("IPADDRESS", address);
    values.add("PORT", number(getPort()));
    writeLog(2000021, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
    offend(Offence::RULE_REFUSAL);
    return FAILURE_NO_REPLY;
}
