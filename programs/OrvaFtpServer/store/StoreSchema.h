#pragma once
// The store's schema belongs to this program: it makes it and moves it on.
// store_version holds the version the schema is at; each migration takes it
// one version on in one transaction of its own (the version's row
// included), under an advisory lock so that two servers starting together
// do not migrate twice, and tells every server on the store's channel
// ("store_version").
//
// A site is upgraded node by node, so programs of two versions share one
// store for a while: a program runs on a store one version older than its
// own, its own, or one version newer (fits), and on no other. The rule that
// keeps this true, for every migration written here:
//   - a migration only adds: a table, a column that has a default (or may
//     be null), an index, a trigger or function, rows. The program one
//     version older never names what it adds, and what it inserts without
//     the new columns reads back as their defaults;
//   - a program names what migration N added only where the store has it
//     (uses(connection, N)), and does without it on a store at N - 1;
//   - what a migration would remove or rename (a table, a column, a trigger
//     or a meaning another version's statements rely on) waits a release:
//     the program of version N stops using it, and only migration N + 1,
//     shipped with the next release, removes it. A program of version N - 1
//     (which still used it) never runs on that store: it is two versions
//     behind;
//   - a program that finds a store it does not fit serves no new session
//     and says why (unfit), until the store is migrated or it is upgraded.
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
#include <string>

#include "StoreConnection.h"

namespace StoreSchema {

// The version that brought what a feature names (uses()).
constexpr int HOOK_QUEUE = 8;
constexpr int CODE_STEPS = 8;
constexpr int ACCOUNT_GROUPS = 8;
constexpr int SHARE_LINKS = 9;

// The newest version whose migration this program holds.
int latest();
// The version this program runs as: latest(), or, for the tests of a site
// upgraded node by node, latest() - 1 when the environment's
// ORVA_TEST_STORE_SCHEMA is "previous" (any other value is ignored). Such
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

// "" when this program runs on a store at the version; else why not and
// what to do, on one line.
std::string unfit(int storeVersion);
// Reads the store's version (noted on the connection); throws StoreError
// with unfit()'s reason when this program does not run on it.
void requireFit(StoreConnection& connection);
// Whether statements may name what migration `added` brought: the store
// has it (at the version last read on this connection) and so does this
// program.
bool uses(StoreConnection& connection, int added);

// The channel every change is notified on; the payload is the table, or
// VERSION_NOTICE after a migration.
extern const char* const CHANNEL;
extern const char* const VERSION_NOTICE;

}  // namespace StoreSchema
