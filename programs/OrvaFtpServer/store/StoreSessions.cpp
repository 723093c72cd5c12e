#include "StoreSessions.h"

#include "StoreAccess.h"
#include "StoreSchema.h"

namespace StoreSessions {

namespace {

// "end_session", node, match, value, reason, separated by tabs: the table
// names the triggers notify never hold one.
const char* const END_PAYLOAD = "end_session";
const char SEPARATOR = '\t';
const char* const MATCH_NAMES[] = {"id", "account", "address"};

}  // namespace

void publish(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& sessions)
{
    StoreTransaction transaction(connection);
    connection.exec("DELETE FROM live_session WHERE node = $1", {node});
    for (const LiveSession& session : sessions)
        connection.exec("INSERT INTO live_session (node, id, account, address, since, transfer)"
                        " VALUES ($1, $2::bigint, $3, $4, $5, $6)",
                        {node, std::to_string(session.id), session.account, session.address, session.since,
                         session.transfer});
    transaction.commit();
}

std::vector<LiveSession> list(StoreConnection& connection)
{
    StoreResult rows =
        connection.exec("SELECT node, id, account, address, since, transfer FROM live_session ORDER BY node, id");
    std::vector<LiveSession> sessions;
    for (int row = 0; row < rows.rows(); ++row)
        sessions.push_back({rows.text(row, 0), rows.number(row, 1), rows.text(row, 2), rows.text(row, 3),
                            rows.text(row, 4), rows.text(row, 5)});
    return sessions;
}

void askEnd(StoreConnection& connection, const EndRequest& request)
{
    for (const std::string* part : {&request.node, &request.value, &request.reason})
        if (part->find(SEPARATOR) != std::string::npos) throw StoreError("a tab cannot be sent to another server");
    const std::string payload = std::string(END_PAYLOAD) + SEPARATOR + request.node + SEPARATOR +
                                MATCH_NAMES[static_cast<int>(request.match)] + SEPARATOR + request.value +
                                SEPARATOR + request.reason;
    connection.exec("SELECT pg_notify($1, $2)", {std::string(StoreSchema::CHANNEL), payload});
}

bool readEndRequest(const std::string& payload, EndRequest& request)
{
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type at = payload.find(SEPARATOR, from);
        parts.push_back(payload.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    if (parts.size() != 5 || parts[0] != END_PAYLOAD) return false;
    int match = 0;
    while (match < 3 && parts[2] != MATCH_NAMES[match]) ++match;
    if (match == 3) return false;
    request = {parts[1], static_cast<EndRequest::Match>(match), parts[3], parts[4]};
    return true;
}

}  // namespace StoreSessions

StoreSessionRegistry::StoreSessionRegistry(const DataStoreSettings& settings) : settings(settings) {}

std::vector<LiveSession> StoreSessionRegistry::list()
{
    std::unique_ptr<StoreConnection> connection = StoreAccess::connect(settings);
    return StoreSessions::list(*connection);
}
