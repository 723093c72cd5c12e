#pragma once
// A node's name is its own on the store for as long as its connection
// lasts: the follower's connection takes an advisory lock keyed by the
// name (the session-level kind, which PostgreSQL drops with the
// connection, a killed server's too), so a second server of the same
// name finds it taken, and by whom, and does not start beside it.
//
// While it runs, a node also keeps a row of the node table: where it
// runs and listens, and when it was last seen (its follower's beat), so
// that every server of the site lists them all.
//
// Threads: a connection's thread.
#include <string>
#include <vector>

#include "StoreConnection.h"

namespace StoreNodes {

// Takes the node's name for this connection, which shows who holds it to
// others ("orva-ftpd on HOST, process PID"). False when another live
// connection holds it; holder then says who, from where and since when.
bool claim(StoreConnection& connection, const std::string& node, std::string& holder);

// A node as the table holds it; times as "YYYY-MM-DD HH:MM:SS" (the
// store's local time).
struct Node {
    std::string name;
    std::string host;
    // Its listeners, as "ftp 21, sftp 22".
    std::string addresses;
    long long pid = 0;
    std::string started;
    std::string seen;
    // False when it was last seen longer ago than SILENCE_SECONDS: it
    // stopped without leaving, or cannot reach the store.
    bool answering = true;
    // The store schema its program is of; 0 for a program before version
    // 10, which does not say.
    int schema = 0;
};

// How long a node may go unseen and still be answering: a few of its
// follower's beats.
constexpr int BEAT_SECONDS = 10;
constexpr int SILENCE_SECONDS = 3 * BEAT_SECONDS;

// This process's host name.
std::string host();
// Writes the node's row (name, host, addresses, this process), seen now;
// started now unless the row is this process's already (the store came
// back, or the listeners changed).
void announce(StoreConnection& connection, const std::string& node, const std::string& addresses);
// The node was seen now.
void beat(StoreConnection& connection, const std::string& node);
// The node stopped: its row goes.
void leave(StoreConnection& connection, const std::string& node);
// Every node of the site, by name.
std::vector<Node> list(StoreConnection& connection);

}  // namespace StoreNodes
