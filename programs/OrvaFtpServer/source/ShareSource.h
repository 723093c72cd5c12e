#pragma once
// Where the accounts' share links live: on a PostgreSQL store whose schema
// has them (StoreShares), the site's, so that a link made through one node
// is used, counted, listed and revoked through every node; else the data
// folder's dat/share.txt (ShareList), as a node without a store, or one on
// a store of the version before, keeps them. The operations are
// ShareList's, each given the data folder and the store settings.
//
// A store that cannot be reached is a StoreError (a std::runtime_error):
// the links are the site's, and a node does not answer for them alone.
//
// Threads: any; each thread keeps a connection of its own to the store.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "../records/DataStoreSettings.h"
#include "../records/ShareList.h"

class StoreConnection;

namespace ShareSource {

std::vector<Share> read(const std::string& dataDir, const DataStoreSettings& store,
                        const std::string& account = std::string());
std::optional<Share> findByToken(const std::string& dataDir, const DataStoreSettings& store,
                                 const std::string& token);
Share add(const std::string& dataDir, const DataStoreSettings& store, Share share, const std::string& password);
std::optional<Share> revoke(const std::string& dataDir, const DataStoreSettings& store, const std::string& tokenOrId,
                            const std::string& account = std::string());
// Every share replaced by those given, kept as they are (a restore).
void replaceAll(const std::string& dataDir, const DataStoreSettings& store, const std::vector<Share>& shares);
std::size_t revokeAccount(const std::string& dataDir, const DataStoreSettings& store, const std::string& account);
ShareList::Use take(const std::string& dataDir, const DataStoreSettings& store, const std::string& token);

// Carries the data folder's dat/share.txt into the store (which must have
// the links' table): the shares it does not hold yet, their uses as
// counted; answers how many. A second import adds none.
std::size_t importFile(const std::string& dataDir, StoreConnection& connection);

}  // namespace ShareSource
