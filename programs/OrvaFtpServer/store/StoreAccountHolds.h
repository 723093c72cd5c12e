#pragma once
// The site's limits on a store: each account's usage (account_usage) and
// what each node holds of the account's limits now (account_hold: its
// sessions, the room it has reserved). A node's row counts for the site
// while the node is seen (it touches its rows every few seconds), so a node
// that went away without a word stops holding room and sessions at the
// others within SILENCE_SECONDS; a node that starts drops its earlier run's
// rows.
//
// Every step that must not race another node's (a session joining under
// the account's limit, room taken under its quota, room given back with
// what was written) is one transaction under the account's advisory lock:
// what it reads of the site is what it writes against.
//
// Threads: a connection belongs to one thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "StoreConnection.h"

namespace StoreAccountHolds {

// How long a node's rows count after it was last seen.
constexpr int SILENCE_SECONDS = 60;

struct Counts {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};

// One more session of the account on the node, unless the sessions the
// site holds (the node's and every node seen) are most already (0: no
// limit). others: the sessions of the other nodes seen, either way.
bool join(StoreConnection& connection, const std::string& account, const std::string& node, int most, int& others);
void leave(StoreConnection& connection, const std::string& account, const std::string& node);

// Up to wanted of the room the account has left on the site under quota (a
// count of 0 in it: no limit, all granted), held by the node. The part
// granted; site: the site's usage now.
Counts take(StoreConnection& connection, const std::string& account, const std::string& node, Counts wanted,
            Counts quota, Counts& site);
// The node gives back held and the site's usage changes by change.
void settle(StoreConnection& connection, const std::string& account, const std::string& node, Counts held,
            Counts change);
// The site's usage; false when it was never counted.
bool read(StoreConnection& connection, const std::string& account, Counts& site);
// The home was counted: the site's usage from now on.
void write(StoreConnection& connection, const std::string& account, Counts counts);

// What the node holds of each account now, in place of what its rows say
// (after the store was away), and its rows touched.
struct Held {
    int sessions = 0;
    Counts reserved;
};
void replace(StoreConnection& connection, const std::string& node, const std::map<std::string, Held>& held);
// The node is still there: its rows touched, those that hold nothing
// dropped. The sessions of the other nodes seen, by account.
std::map<std::string, int> touch(StoreConnection& connection, const std::string& node);

}  // namespace StoreAccountHolds
