// GET /sessions, DELETE /sessions/{id}, DELETE /sessions?account=NAME and
// DELETE /sessions?address=ADDRESS.
#include <cstdio>

#include "ApiRouteTable.h"

namespace {

// The connect time as the server's clock shows it, "2026-12-15 04:08:38".
std::string timeText(const orva3::type::DateTime& time)
{
    // The usual text is 19 characters and a null; snprintf would cut anything longer than the
    // buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.getYear(), time.getMonth(), time.getDay(),
                  time.getHour(), time.getMinute(), time.getSecond());
    return text;
}

const char* const KILL_REASON = "管理APIで切断されました";

nlohmann::json sessionJson(const DataSession& session)
{
    nlohmann::json value = {
        {"id", session.getThreadId()},
        {"account", apiText(session.getUserName())},
        {"address", apiText(session.getIpAddress())},
        {"port", session.getPort()},
        {"since", timeText(session.getConnectTime())},
        {"listener", session.getListener()},
        {"command", apiText(session.getCommand())},
        {"tls", session.isTlsSecured()},
        {"transfer", nullptr},
    };
    // A negative byte count means no transfer, and "transfer" stays null; 0 is a transfer that has
    // moved nothing yet.
    if (session.getTransferBytes() >= 0) {
        const long long milliseconds = session.getTransferMilliseconds();
        // Multiplied before dividing, so that slow rates survive integer division: 1500 bytes in
        // 2000 ms give 750 per second, where dividing first would give 0. At 0 ms the rate is
        // given as 0 instead of dividing by zero.
        const long long rate = milliseconds > 0 ? session.getTransferBytes() * 1000 / milliseconds : 0;
        value["transfer"] = {{"bytes", session.getTransferBytes()},
                             {"seconds", static_cast<double>(milliseconds) / 1000.0},
                             {"bytes_per_second", rate}};
    }
    return value;
}

nlohmann::json listJson(const DataSessionList& list)
{
    nlohmann::json sessions = nlohmann::json::array();
    for (const DataSession& session : list.getList()) sessions.push_back(sessionJson(session));
    return sessions;
}

// Ends the sessions that match and answers with those ended, as the directory hands them back in
// the list. The value is first put into the records' form, and one that cannot be is refused with
// 400 before any session is touched.
ApiResponse endSessions(ApiContext& context, SessionDirectory::Match match, const std::string& value,
                        const ApiRequest& request)
{
    std::string recordValue;
    if (!apiRecordText(value, recordValue)) return ApiResponse::error(400, "not a name the records can hold");
    DataSessionList ended;
    context.sessions->end(match, recordValue, std::string(KILL_REASON) + " 要求元=" + request.caller, ended);
    // Only an id that matches nothing is a 404; an account or address without sessions is answered
    // 200 with an empty "ended".
    if (ended.getList().empty() && match == SessionDirectory::Match::ID)
        return ApiResponse::error(404, "no session with id " + value);
    return ApiResponse::json(200, {{"ended", listJson(ended)}});
}

// One to ten digits and nothing else: "42" passes, while "", "-1" and eleven digits do not.
bool isDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void addSessionRoutes(ApiRoutes& routes, ApiContext& context)
{
    // The handlers keep a reference to the context, so it must outlive the routes.
    routes.add({"GET", "/sessions", [&context](const ApiRequest&) {
                    DataSessionList list;
                    context.sessions->list(list);
                    return ApiResponse::json(200, {{"sessions", listJson(list)}});
                }});
    routes.add({"DELETE", "/sessions/{}", [&context](const ApiRequest& request) {
                    const std::string& id = request.parameters.at(0);
                    // Text that cannot be an id is answered like an unknown id, without asking the
                    // directory.
                    if (!isDecimal(id)) return ApiResponse::error(404, "no session with id " + id);
                    return endSessions(context, SessionDirectory::Match::ID, id, request);
                }});
    routes.add({"DELETE", "/sessions", [&context](const ApiRequest& request) {
                    const auto account = request.query.find("account");
                    const auto address = request.query.find("address");
                    // True when both are given or neither is, so exactly one must be named. A bare
                    // DELETE /sessions is thus refused instead of ending everyone's sessions.
                    if ((account == request.query.end()) == (address == request.query.end()))
                        return ApiResponse::error(400, "name one of account= or address=");
                    if (account != request.query.end())
                        return endSessions(context, SessionDirectory::Match::ACCOUNT, account->second, request);
                    return endSessions(context, SessionDirectory::Match::ADDRESS, address->second, request);
                }});
}
