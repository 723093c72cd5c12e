#pragma once
// The hooks' deliveries of a site, kept in its PostgreSQL store (schema
// version StoreSchema::HOOK_QUEUE): the table hook_event, a row for each
// hook's work on one event, with its attempts, its next try, its state
// (pending, delivered, dead) and, while a node delivers it, the node and
// the end of its lease. Every node moves what its sessions queued from its
// file journal (HookJournal.h) into the table, and claims due rows with
// SELECT ... FOR UPDATE SKIP LOCKED: a row is out with one node at a time,
// and a row whose lease ran out (its node died, or lost the store) is
// claimed by the next. A row waits while an earlier one of its lane is
// pending, so one session's events reach a hook in their order, whichever
// node delivers them.
//
// The event's JSON is kept as ASCII text (\u escapes): what the store's
// connection converts between Shift_JIS and UTF-8 leaves it as it was.
//
// A dead letter replayed (HookReplay.h) is pending again, no tries
// counted, with ended its replay's time: where its time bound starts.
//
// Delivered rows are kept for an hour (a move repeated after a crash finds
// its row and adds none), then counted in hook_tally; dead letters beyond
// the newest DEAD_KEPT are counted there too.
//
// Threads: a connection's thread.
#include <string>
#include <vector>

#include "HookJournal.h"
#include "HookReplay.h"
#include "../store/StoreConnection.h"

namespace HookSiteQueue {

// A lease beyond the hook's time-out: room for the store's round trips.
constexpr int LEASE_MARGIN_SECONDS = 30;

// The deliveries (their hook, lane, event, attempts and next try) added,
// in their order, in one transaction; one the table holds already (the
// same event_id and hook) is left as it is. node: where they were queued.
void put(StoreConnection& connection, const std::vector<HookDelivery>& deliveries, const std::string& node);

// Up to limit due rows of the hooks named, claimed by node for leaseSeconds,
// in their order: seq is the row's, at is unused.
std::vector<HookDelivery> claim(StoreConnection& connection, const std::string& node,
                                const std::vector<long long>& hooks, int limit, int leaseSeconds);
// The node's claims on the rows go on for leaseSeconds from now.
void renew(StoreConnection& connection, const std::string& node, const std::vector<long long>& seqs,
           int leaseSeconds);
// The node's claims on the rows given back, to be claimed at once.
void release(StoreConnection& connection, const std::string& node, const std::vector<long long>& seqs);

// What came of a try of a claimed row.
void delivered(StoreConnection& connection, long long seq, int attempts);
void retry(StoreConnection& connection, const std::string& node, long long seq, int attempts,
           const std::string& error, long long waitMs);
void dead(StoreConnection& connection, long long seq, int attempts, const std::string& error);

// The dead letters the filter takes pending again, due at once; the rows
// replayed.
std::vector<HookDelivery> replay(StoreConnection& connection, const HookReplayFilter& filter);

// Rows no longer needed counted and removed.
void prune(StoreConnection& connection);
// How many rows are pending.
long long pendingCount(StoreConnection& connection);
// The queue as a journal's state: the pending rows, the newest dead letters
// and each hook's counts (hooks status).
HookJournalState read(StoreConnection& connection);

}  // namespace HookSiteQueue
