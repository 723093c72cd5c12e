#include "FailureRules.h"

#include <mutex>
#include <set>

#include "../defender/AddressPrefix.h"
#include "../records/SettingChecks.h"
#include "ProgramGlobals.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/lib/WinSock/WinSock.h"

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

namespace FailureRules {

Match match(const std::string& command, const std::string& argument, const std::string& user,
            const std::string& address, const PassedOver& passedOver)
{
    Match found;
    if (!dataConfig.isFailure()) return found;
    // One copy per request: an Apply while it runs does not reach it.
    const orva3::container::ArrayList<DataFailure> rules = dataFailureList.getList();
    const int kind = kindOf(command);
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
                passedOver(4000100, values);
            }
            continue;
        }
        if (!addressHolds(rule.getCondIpAddress(), address)) continue;
        const bool replies = rule.getResponseType() == DataFailure::RESPONSE_REPLY;
        if (replies && !DataFailure::isReplyCode(rule.getCode())) {
            if (firstReportOf(rule.getId())) {
                values.add("CODE", number(rule.getCode()));
                passedOver(4000005, values);
            }
            continue;
        }
        found.found = true;
        found.replies = replies;
        found.code = rule.getCode();
        found.message = rule.getMessage();
        found.values = values;
        return found;
    }
    return found;
}

}  // namespace FailureRules
