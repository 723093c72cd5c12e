#include "StoreSessions.h"

#include "StoreAccess.h"

namespace StoreSessions {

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

}  // namespace StoreSessions

StoreSessionRegistry::StoreSessionRegistry(const DataStoreSettings& settings) : settings(settings) {}

std::vector<LiveSession> StoreSessionRegistry::list()
{
    std::unique_ptr<StoreConnection> connection = StoreAccess::connect(settings);
    return StoreSessions::list(*connection);
}
