#include "StoreSessions.h"

#include "StoreAccess.h"
#include "StoreSchema.h"

namespace StoreSessions {

namespace {

// "end_session" and the node, separated by a tab: the table names the
// triggers notify never hold one.
const char* const END_NOTICE = "end_session\t";
const char* const MATCH_NAMES[] = {"id", "account", "address"};

// The version that brought each session's listener.
constexpr int LISTENER_VERSION = 7;

void insert(StoreConnection& connection, const std::string& node, const LiveSession& session)
{
    if (!StoreSchema::uses(connection, LISTENER_VERSION)) {
        connection.exec("INSERT INTO live_session (node, id, account, address, since, transfer)"
                        " VALUES ($1, $2::bigint, $3, $4, $5, $6)"
                        " ON CONFLICT (node, id) DO UPDATE SET account = EXCLUDED.account,"
                        " address = EXCLUDED.address, since = EXCLUDED.since, transfer = EXCLUDED.transfer,"
                        " seen = now()",
                        {node, std::to_string(session.id), session.account, session.address, session.since,
                         session.transfer});
        return;
    }
    connection.exec("INSERT INTO live_session (node, id, account, address, since, transfer, listener)"
                    " VALUES ($1, $2::bigint, $3, $4, $5, $6, $7)"
                    " ON CONFLICT (node, id) DO UPDATE SET account = EXCLUDED.account, address = EXCLUDED.address,"
                    " since = EXCLUDED.since, transfer = EXCLUDED.transfer, listener = EXCLUDED.listener,"
                    " seen = now()",
                    {node, std::to_string(session.id), session.account, session.address, session.since,
                     session.transfer, session.listener});
}

}  // namespace

void publish(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& sessions)
{
    StoreTransaction transaction(connection);
    connection.exec("DELETE FROM live_session WHERE node = $1", {node});
    for (const LiveSession& session : sessions) insert(connection, node, session);
    transaction.commit();
}

void publishChanges(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& before,
                    const std::vector<LiveSession>& now)
{
    const auto find = [](const std::vector<LiveSession>& list, long long id) {
        for (const LiveSession& session : list)
            if (session.id == id) return &session;
        return static_cast<const LiveSession*>(nullptr);
    };
    StoreTransaction transaction(connection);
    for (const LiveSession& session : before)
        if (find(now, session.id) == nullptr)
            connection.exec("DELETE FROM live_session WHERE node = $1 AND id = $2::bigint",
                            {node, std::to_string(session.id)});
    for (const LiveSession& session : now) {
        const LiveSession* was = find(before, session.id);
        if (was == nullptr || !(*was == session)) insert(connection, node, session);
    }
    transaction.commit();
}

std::vector<LiveSession> list(StoreConnection& connection)
{
    // Before the listener was kept, every row's is "".
    StoreResult rows = connection.exec(StoreSchema::uses(connection, LISTENER_VERSION)
                                           ? "SELECT node, id, account, address, since, transfer, listener"
                                             " FROM live_session ORDER BY node, id"
                                           : "SELECT node, id, account, address, since, transfer, ''"
                                             " FROM live_session ORDER BY node, id");
    std::vector<LiveSession> sessions;
    for (int row = 0; row < rows.rows(); ++row)
        sessions.push_back({rows.text(row, 0), rows.number(row, 1), rows.text(row, 2), rows.text(row, 3),
                            rows.text(row, 4), rows.text(row, 5), rows.text(row, 6)});
    return sessions;
}

void askEnd(StoreConnection& connection, const EndRequest& request)
{
    if (request.node.find('\t') != std::string::npos) throw StoreError("a tab cannot name a server");
    StoreTransaction transaction(connection);
    connection.exec("INSERT INTO session_end_request (node, match, value, since, reason) VALUES ($1, $2, $3, $4, $5)",
                    {request.node, std::string(MATCH_NAMES[static_cast<int>(request.match)]), request.value,
                     request.since, request.reason});
    connection.exec("SELECT pg_notify($1, $2)", {std::string(StoreSchema::CHANNEL), END_NOTICE + request.node});
    transaction.commit();
}

bool isEndNotice(const std::string& payload, const std::string& node)
{
    return payload == END_NOTICE + node;
}

std::vector<EndRequest> takeEnds(StoreConnection& connection, const std::string& node)
{
    StoreResult rows = connection.exec("WITH taken AS (DELETE FROM session_end_request WHERE node = $1"
                                       " RETURNING number, match, value, reason, since)"
                                       " SELECT match, value, reason, since FROM taken ORDER BY number",
                                       {node});
    std::vector<EndRequest> requests;
    for (int row = 0; row < rows.rows(); ++row) {
        int match = 0;
        while (match < 3 && rows.text(row, 0) != MATCH_NAMES[match]) ++match;
        if (match == 3) continue;
        requests.push_back({node, static_cast<EndRequest::Match>(match), rows.text(row, 1), rows.text(row, 2),
                            rows.text(row, 3)});
    }
    return requests;
}

void dropEnds(StoreConnection& connection, const std::string& node)
{
    connection.exec("DELETE FROM session_end_request WHERE node = $1", {node});
}

}  // namespace StoreSessions

StoreSessionRegistry::StoreSessionRegistry(const DataStoreSettings& settings) : settings(settings) {}

std::vector<LiveSession> StoreSessionRegistry::list()
{
    std::unique_ptr<StoreConnection> connection = StoreAccess::connect(settings);
    return StoreSessions::list(*connection);
}
