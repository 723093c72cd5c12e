#pragma once
// The live_session table: each server replaces its own rows with what it
// holds now (one transaction, so a reader sees a whole picture of a node),
// and drops them when it stops; any server reads them all. The registry on
// a store is a SessionRegistry over its own connection.
#include <memory>
#include <string>
#include <vector>

#include "../records/DataStoreSettings.h"
#include "SessionRegistry.h"
#include "StoreConnection.h"

namespace StoreSessions {

void publish(StoreConnection& connection, const std::string& node, const std::vector<LiveSession>& sessions);
std::vector<LiveSession> list(StoreConnection& connection);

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
