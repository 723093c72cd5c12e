#pragma once
// The accounts' share links on a site (share_link, from version
// SHARE_LINKS of the schema): the rows ShareList keeps in a node's
// dat/share.txt, here for every node at once. A use is counted by one
// statement that holds the limit, so that concurrent uses through any
// number of nodes take no more than the limit allows.
//
// Threads: a connection belongs to one thread at a time.
#include <optional>
#include <string>
#include <vector>

#include "../records/ShareList.h"
#include "StoreConnection.h"

namespace StoreShares {

// Every share (of one account when account is not empty), oldest first.
std::vector<Share> read(StoreConnection& connection, const std::string& account = std::string());
std::optional<Share> findByToken(StoreConnection& connection, const std::string& token);
// Keeps a share made already (ShareList::made); false when its id or
// token is held (nothing written).
bool add(StoreConnection& connection, const Share& share);
std::optional<Share> revoke(StoreConnection& connection, const std::string& tokenOrId,
                            const std::string& account = std::string());
std::size_t revokeAccount(StoreConnection& connection, const std::string& account);
ShareList::Use take(StoreConnection& connection, const std::string& token);

}  // namespace StoreShares
