#pragma once
// The store's schema belongs to this program: it makes it and moves it on.
// store_version holds the version the schema is at; each migration takes it
// one version on in one transaction of its own (the version's row
// included), under an advisory lock so that two servers starting together
// do not migrate twice. A store at a version newer than this program knows
// is left alone and refused.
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
#include "StoreConnection.h"

namespace StoreSchema {

// The version this program writes and reads.
int latest();
// The store's version; 0 when it has no schema yet.
int version(StoreConnection& connection);
// Takes the store to target (at most latest()), a migration at a time;
// answers the version it started at. Throws StoreError, the store left at
// the last version that completed.
int migrate(StoreConnection& connection, int target);
// Throws StoreError unless the store is at latest().
void requireLatest(StoreConnection& connection);

// The channel every change is notified on; the payload is the table.
extern const char* const CHANNEL;

}  // namespace StoreSchema
