// The administrator's failure rules: the first enabled rule that matches a
// request answers it with its own code and message, or drops it unanswered.
// Texts are compared byte for byte (no case folding, no patterns); an IPv6
// address matches however the rule writes it ("::1", "0:0::1", upper case),
// and an address with a prefix length matches its whole network.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

#include <mutex>
#include <set>

#include "../records/SettingChecks.h"
#include "ProgramGlobals.h"
#include "../defender/AddressPrefix.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/ResponseFtp.h"

namespace {

// Request kinds of a rule (its requestType); a command word of none of them
// is reached only through KIND_OTHER.
constexpr int KIND_CONNECT = DataFailure::REQUEST_CONNECT;
constexpr int KIND_LOGIN = DataFailure::REQUEST_LOGIN;
constexpr int KIND_RETRIEVE = DataFailure::REQUEST_DOWNLOAD;
constexpr int KIND_STORE = DataFailure::REQUEST_UPLOAD;
constexpr int KIND_DELETE = DataFailure::REQUEST_DELETE;
constexpr int KIND_RENAME = DataFailure::REQUEST_RENAME;
constexpr int KIND_LOGOUT = DataFailure::REQUEST_LOGOUT;
constexpr int KIND_OTHER = DataFailure::REQUEST_OTHER;
constexpr int KIND_NONE = -1;

// Closing the connection is only for a refused connect of 400 or more.
constexpr int CLOSING_CODE = 400;
constexpr int SHUTDOWN_BOTH = 3;

int kindOf(const std::string& command)
{
    if (command == "CONNECT") return KIND_CONNECT;
    if (command == "PASS") return KIND_LOGIN;
    if (command == "RETR") return KIND_RETRIEVE;
    if (command == "STOR" || command == "APPE") return KIND_STORE;
    if (command == "DELE" || command == "RMD") return KIND_DELETE;
    if (command == "RNTO") return KIND_RENAME;
    if (command == "QUIT") return KIND_LOGOUT;
    return KIND_NONE;
}

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

bool conditionHolds(const std::string& condition, const std::string& value)
{
    return condition.empty() || condition == value;
}

// The session shows an IPv6 peer in one form of many a person may write. A
// condition with a prefix length ("192.0.2.0/24", "2001:db8::/32") holds
// for every address of its network.
bool addressHolds(const std::string& condition, const std::string& address)
{
    if (conditionHolds(condition, address) || orva3::lib::WinSock::isSameIpv6(condition, address)) return true;
    AddressPrefix prefix;
    return AddressPrefix::isPrefixText(condition) && AddressPrefix::parse(condition, prefix) &&
           prefix.contains(address);
}

// A rule that would answer with a code outside the reply table, or whose
// address is none (as a failure.xml written by hand may hold), is passed over: a reply line
// without its three-digit code would leave every client unable to go on.
// Each such rule is reported once while the program runs, however many
// requests it meets: true the first time a rule's id is asked about.
bool firstReportOf(int ruleId)
{
    static std::mutex reportedLock;
    static std::set<int> reported;
    std::lock_guard<std::mutex> guard(reportedLock);
    return reported.insert(ruleId).second;
}

}  // namespace

int ThreadOrvaFtpServer::failureResponse(std::string command, std::string argument)
{
    if (!dataConfig.isFailure()) return FAILURE_NONE;
    // One copy per request: an Apply while it runs does not reach it.
    const orva3::container::ArrayList<DataFailure> rules = dataFailureList.getList();
    // Most sites have no rule: the line costs no look at the session then.
    if (rules.size() == 0) return FAILURE_NONE;
    const int kind = kindOf(command);
    const std::string user = getUser();
    const std::string address = getIpAddress();

    for (std::size_t i = 0; i < rules.size(); ++i) {
        const DataFailure& rule = rules[i];
        if (!rule.isEnable()) continue;
        const int type = rule.getRequestType();
        if (type == KIND_OTHER) {
            if (rule.getMethod() != command) continue;
        } else if (type < KIND_CONNECT || type > KIND_LOGOUT || type != kind) {
            continue;
        }
        const bool testsArgument = type != KIND_CONNECT && type != KIND_LOGOUT;
        if (testsArgument && !conditionHolds(rule.getOption(), argument)) continue;
        if (type != KIND_CONNECT && !conditionHolds(rule.getCondUserName(), user)) continue;
        orva3::type::PairList values;
        values.add("ID", number(rule.getId()));
        values.add("NAME", rule.getName());
        // A condition that is neither an address nor a network (a range, a
        // mistyped address, as failure.xml written by hand may hold) would
        // never match: the rule is passed over and said once, not read as
        // meaning every address.
        if (!SettingChecks::isPrefixOrEmpty(rule.getCondIpAddress())) {
            if (firstReportOf(rule.getId())) {
                values.add("ADDRESS", rule.getCondIpAddress());
                writeLog(4000100, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
            }
            continue;
        }
        if (!addressHolds(rule.getCondIpAddress(), address)) continue;
        if (rule.getResponseType() == DataFailure::RESPONSE_REPLY && !DataFailure::isReplyCode(rule.getCode())) {
            if (firstReportOf(rule.getId())) {
                values.add("CODE", number(rule.getCode()));
                writeLog(4000005, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
            }
            continue;
        }
        if (rule.getResponseType() == DataFailure::RESPONSE_REPLY) {
            orva3::net::ResponseFtp response;
            response.setCode(rule.getCode());
            // The administrator's text is Shift_JIS; a UTF-8 session's
            // client reads it in UTF-8 (and its record shows it back).
            std::string text = rule.getMessage();
            std::string utf8;
            if (isUtf8Names() && win32::cp932::toUtf8(text, utf8)) text = utf8;
            response.setText(text);
            sendReply(&response);
            if (type == KIND_CONNECT && rule.getCode() >= CLOSING_CODE) {
                orva3::net::SocketTcp* control = getSocket();
                if (control != nullptr) control->shutdown(SHUTDOWN_BOTH);
            }
            values.add("CODE", number(rule.getCode()));
            values.add("USER", user);
            values.add("IPADDRESS", address);
            values.add("PORT", number(getPort()));
            writeLog(2000020, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
            if (rule.getCode() >= CLOSING_CODE) offend(Offence::RULE_REFUSAL);
            return rule.getCode();
        }
        values.add("USER", user);
        values.add("IPADDRESS", address);
        values.add("PORT", number(getPort()));
        writeLog(2000021, values, "ThreadOrvaFtpServer::failureResponse", __LINE__);
        offend(Offence::RULE_REFUSAL);
        return FAILURE_NO_REPLY;
    }
    return FAILURE_NONE;
}
