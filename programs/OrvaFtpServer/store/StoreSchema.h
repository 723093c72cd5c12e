#pragma once
// The store's schema belongs to this program: it makes it and moves it on.
// store_version holds the version the schema is at; each migration takes it
// one version on in one transaction of its own (the version's row
// included), under an advisory lock so that two servers starting together
// do not migrate twice, and tells every server on the store's channel
// ("store_version").
//
// A site is upgraded node by node, so programs of two releases share one
// store for a while, however many versions lie between them. Each version
// comes in two phases:
//   - expand (MIGRATIONS): only adds: a table, a column that has a default
//     (or may be null), an index, a trigger or function, rows. A program of
//     any older release runs beside it: it never names what is added, and
//     what it inserts without the new columns reads back as their defaults.
//     A server runs the expand of its own version when it connects (and
//     `store migrate` does), so the first node upgraded takes the store
//     there, and the old nodes serve on;
//   - contract (CONTRACTS): what expand could not do while older programs
//     ran (a drop, a rename, a column made NOT NULL). It runs only on
//     `store migrate --contract`, and only while no node of an older
//     program is seen on the store (the node table holds what each serves;
//     a row without it is a program's from before version 10). It sets
//     store_version.oldest to its version.
// So a program runs on a store at oldestServed() or later that was not
// contracted past it (oldest <= own()); a program names what migration N
// added only where the store has it (uses(connection, N)); and a program
// that finds a store it does not fit serves no new session and says why
// (unfit), until the store is migrated or it is upgraded. The programs
// before version 10 know nothing of contracts: the contract of 10 waits
// until none is seen.
//
//   1  accounts, failure rules, the counters of their ids, and a notice on
//      the channel "orva_store" whenever either changes (the failure count
//      of a login excepted: it changes nothing another server must read)
//   2  bans and their scores, the registry of live sessions, the site's
//      settings
//   3  each ban's repeat number, and the requests to end a session that wait
//      for the server holding it
//   4  each account's usage on the site, and what each node holds of its
//      limits (sessions, reserved room)
//   5  the site's nodes (host, listeners, process, started, last seen)
//   6  which server told each ban's event (a ban the command line put in
//      is claimed by one)
//   7  the listener each live session came through
//   8  the site's hooks' queue (hook_event) and its counts (hook_tally);
//      each account's last second-factor step taken (account_code_step);
//      the account groups (account_group), with a notice as the accounts'
//   9  the accounts' share links (share_link), used and counted on the site
//  10  the schema each node serves (node.schema) and how far the store was
//      contracted (store_version.oldest); its contract makes node.schema
//      NOT NULL (the rows of programs before it gone)
//  11  each ban's version (ban.version), and a trigger that puts a ban an
//      older program writes again at version 0; its contract drops the
//      trigger
//  12  the site's one certificate (site_certificate, sealed), the lease a
//      node renews it under, and the HTTP-01 challenges in flight
#include <string>
#include <vector>

#include "StoreConnection.h"

namespace StoreSchema {

// The version that brought what a feature names (uses()).
constexpr int HOOK_QUEUE = 8;
constexpr int CODE_STEPS = 8;
constexpr int ACCOUNT_GROUPS = 8;
constexpr int SHARE_LINKS = 9;
constexpr int NODE_SCHEMAS = 10;
constexpr int BAN_VERSIONS = 11;
constexpr int SITE_CERTIFICATE = 12;
// The schema of the release before this one's: the oldest store this
// program runs on (what came after it, it names only where uses() says).
constexpr int PREVIOUS_RELEASE = 7;

// The store's version and how far it was contracted.
struct Level {
    int version = 0;
    int oldest = 0;
};

// The newest version whose migration this program holds.
int latest();
// The version this program runs as: latest(), or, for the tests of a site
// upgraded node by node, latest() - 1 when the environment's
// ORVA_TEST_STORE_SCHEMA is "previous", the version before the newest
// contract when it is "before-contract", or the version it names by its
// number (PREVIOUS_RELEASE to latest(); any other value is ignored). Such
// a program makes, migrates to and uses no more than that version, as the
// program of the release before would.
int own();
// The store's version; 0 when it has no schema yet. Noted on the
// connection (uses()).
int version(StoreConnection& connection);
// Takes the store to target (at most own()), a migration at a time;
// answers the version it started at. Throws StoreError, the store left at
// the last version that completed.
int migrate(StoreConnection& connection, int target);

// The oldest store version this program runs on (PREVIOUS_RELEASE).
int oldestServed();
// The store's level (its version noted on the connection).
Level level(StoreConnection& connection);
// "" when this program runs on a store at the version, contracted as far
// as contracted; else why not and what to do, on one line.
std::string unfit(int storeVersion, int contracted = 0);
// unfit() of the store as it is now.
std::string unfit(StoreConnection& connection);
// Throws StoreError with unfit()'s reason when this program does not run
// on the store.
void requireFit(StoreConnection& connection);

// The expand of this program's version (migrate to own()); answers the
// version the store was at.
int expand(StoreConnection& connection);
// The contracts this program holds that the store has not had, oldest
// first.
std::vector<int> contractsWaiting(StoreConnection& connection);

// A node whose program is older than a version (schema 0: a program from
// before version 10, which does not say).
struct OlderNode {
    std::string name;
    std::string host;
    long long pid = 0;
    int schema = 0;
    std::string seen;
    bool answering = true;
};
std::vector<OlderNode> olderNodes(StoreConnection& connection, int version);
// Runs the contracts waiting, oldest first, each in a transaction of its
// own; stops at the first that a node of an older program still seen
// holds back (those nodes in blocking). Answers the last version
// contracted (0: none). Throws StoreError.
int contract(StoreConnection& connection, std::vector<OlderNode>& blocking);

// Whether statements may name what migration `added` brought: the store
// has it (at the version last read on this connection) and so does this
// program.
bool uses(StoreConnection& connection, int added);

// The channel every change is notified on; the payload is the table, or
// VERSION_NOTICE after a migration.
extern const char* const CHANNEL;
extern const char* const VERSION_NOTICE;

}  // namespace StoreSchema
