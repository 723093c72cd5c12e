#pragma once
// A node's name is its own on the store for as long as its connection
// lasts: the follower's connection takes an advisory lock keyed by the
// name (the session-level kind, which PostgreSQL drops with the
// connection, a killed server's too), so a second server of the same
// name finds it taken, and by whom, and does not start beside it.
//
// Threads: a connection's thread.
#include <string>

#include "StoreConnection.h"

namespace StoreNodes {

// Takes the node's name for this connection, which shows who holds it to
// others ("orva-ftpd on HOST, process PID"). False when another live
// connection holds it; holder then says who, from where and since when.
bool claim(StoreConnection& connection, const std::string& node, std::string& holder);

}  // namespace StoreNodes
