#pragma once
// The live_session table: each server replaces its own rows with what it
// holds now (one transaction, so a reader sees a whole picture of a node),
// and drops them when it stops; any server reads them all. The registry on
// a store is a SessionRegistry over its own connection.
//
// A session of another server is ended through the store: the asking
// server writes the request into session_end_request and notifies the
// node on the store's channel; that node's follower takes its requests
// (when notified, and each time it reaches the store again) and ends the
// sessions there as its own admin would. A node away from the store when
// it was asked so carries the request out when it is back; a server that
// starts drops the requests left for its earlier run.
#include <memory>
#include <string>
#include <vector>

#include "../records/DataStoreSettings.h"
#include "SessionRegistry.h"
#include "StoreConnection.h"

namespace StoreSessions {

void publish(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& sessions);
std::vector<LiveSession> list(StoreConnection& connection);

// Writes the rows of the sessions that are new or changed since before and
// removes those that ended, in one transaction.
void publishChanges(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& before,
                    const std::vector<LiveSession>& now);

// What to end on another node: the session with an id (begun at since, as
// the registry shows it, when since is not empty: an id a later session
// takes is not that one), or every session of an account or from an
// address. reason goes into that node's record.
struct EndRequest {
    enum class Match { ID, ACCOUNT, ADDRESS };
    std::string node;
    Match match = Match::ID;
    std::string value;
    std::string reason;
    std::string since;
};
// Keeps the request for its node and notifies the node (StoreError when it
// cannot).
void askEnd(StoreConnection& connection, const EndRequest& request);
// Whether a notification's payload tells the node of requests.
bool isEndNotice(const std::string& payload, const std::string& node);
// The node's requests in the order they were asked, taken out of the store.
std::vector<EndRequest> takeEnds(StoreConnection& connection, const std::string& node);
// Drops what was asked of the node's earlier run.
void dropEnds(StoreConnection& connection, const std::string& node);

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
