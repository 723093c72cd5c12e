#pragma once
// The live_session table: each server replaces its own rows with what it
// holds now (one transaction, so a reader sees a whole picture of a node),
// and drops them when it stops; any server reads them all. The registry on
// a store is a SessionRegistry over its own connection.
//
// A session of another server is ended through the store's channel: the
// asking server notifies "end a session" naming the node, and that node's
// follower, listening on the channel, ends it there as its own admin
// would. Nothing is written, so a request meets only a node that listens.
#include <memory>
#include <string>
#include <vector>

#include "../records/DataStoreSettings.h"
#include "SessionRegistry.h"
#include "StoreConnection.h"

namespace StoreSessions {

void publish(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& sessions);
std::vector<LiveSession> list(StoreConnection& connection);

// What to end on another node: the session with an id, or every session of
// an account or from an address. reason goes into that node's record.
struct EndRequest {
    enum class Match { ID, ACCOUNT, ADDRESS };
    std::string node;
    Match match = Match::ID;
    std::string value;
    std::string reason;
};
// Notifies the request on the store's channel (StoreError when it cannot).
void askEnd(StoreConnection& connection, const EndRequest& request);
// The request a notification's payload holds; false for any other payload.
bool readEndRequest(const std::string& payload, EndRequest& request);

}  // namespace StoreSessions

// The registry of a PostgreSQL store, connecting when asked (StoreError
// when it cannot).
class StoreSessionRegistry : public SessionRegistry {
public:
    explicit StoreSessionRegistry(const DataStoreSettings& settings);
    std::vector<LiveSession> list() override;

private:
    DataStoreSettings settings;
};
