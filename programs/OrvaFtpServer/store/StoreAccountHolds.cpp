/*
 * Keeps the site-wide count of sessions and reserved room in two tables, so that nodes sharing one
 * store can hold an account to one limit. A session goes through join and later leave; a transfer
 * reserves room with take and hands it back with settle, which also books what really changed.
 * join, take, settle and write run under the account's advisory lock, which PostgreSQL frees at
 * the end of the transaction. touch keeps a node's rows counting, and replace rebuilds them from
 * what the node itself knows.
 */
#include "StoreAccountHolds.h"

#include <algorithm>

namespace StoreAccountHolds {

namespace {

// The account's advisory lock: a key of this program's own, and the name.
const char* const LOCK = "SELECT pg_advisory_xact_lock(7310060, hashtext($1))";
// The rows that count: the node's own, and every node seen lately.
const std::string COUNTED_ROWS = " account = $1 AND (node = $2 OR seen > now() - $3::integer * interval '1 second')";
// Column 0 is the other nodes' sessions, column 1 this node's. The node's own row counts however
// old its seen is; another node's must be recent. SUM over no rows is NULL, hence the COALESCE.
const std::string HELD_SESSIONS = "SELECT COALESCE(SUM(sessions) FILTER (WHERE node <> $2), 0),"
                                  " COALESCE(SUM(sessions) FILTER (WHERE node = $2), 0)"
                                  " FROM account_hold WHERE" + COUNTED_ROWS;
const std::string HELD_ROOM = "SELECT COALESCE(SUM(reserved_bytes), 0), COALESCE(SUM(reserved_files), 0)"
                              " FROM account_hold WHERE" + COUNTED_ROWS;

std::string text(long long value)
{
    return std::to_string(value);
}

// The statements take their values as text. This string and the ones above are set up in the order
// they are defined, so a string built from another must stay below it.
const std::string silence = text(SILENCE_SECONDS);

// Room left under a limit (0: none, all of wanted).
std::int64_t granted(std::int64_t wanted, std::int64_t limit, std::int64_t used, std::int64_t held)
{
    // With wanted 100, limit 1000, used 850 and held 100, 50 is granted. Usage already over the
    // limit makes the difference negative, and the clamp turns that into 0.
    if (wanted <= 0) return 0;
    if (limit <= 0) return wanted;
    return std::clamp<std::int64_t>(limit - used - held, 0, wanted);
}

}  // namespace

// The lock comes before the sums, so two nodes cannot both see the last free place and both take
// it.
bool join(StoreConnection& connection, const std::string& account, const std::string& node, int most, int& others)
{
    StoreTransaction transaction(connection);
    connection.exec(LOCK, {account});
    StoreResult held = connection.exec(HELD_SESSIONS.c_str(), {account, node, silence});
    others = static_cast<int>(held.number(0, 0));
    // With most at 3, two sessions elsewhere and one here make 3, and a fourth is refused. The
    // return skips the commit, but nothing has been written by then, and others is already set for
    // the caller.
    if (most > 0 && others + held.number(0, 1) >= most) return false;
    connection.exec("INSERT INTO account_hold (account, node, sessions) VALUES ($1, $2, 1)"
                    " ON CONFLICT (account, node) DO UPDATE SET sessions = account_hold.sessions + 1, seen = now()",
                    {account, node});
    transaction.commit();
    return true;
}

// Needs no advisory lock: it is a single statement that lowers the count relative to the row. A
// leave too many stops at 0, and one without a row changes nothing.
void leave(StoreConnection& connection, const std::string& account, const std::string& node)
{
    connection.exec("UPDATE account_hold SET sessions = GREATEST(sessions - 1, 0), seen = now()"
                    " WHERE account = $1 AND node = $2",
                    {account, node});
}

Counts take(StoreConnection& connection, const std::string& account, const std::string& node, Counts wanted,
            Counts quota, Counts& site)
{
    StoreTransaction transaction(connection);
    connection.exec(LOCK, {account});
    StoreResult used = connection.exec("SELECT bytes, files FROM account_usage WHERE account = $1", {account});
    // An account with no usage row counts as having used nothing.
    site = used.rows() == 1 ? Counts{used.number(0, 0), used.number(0, 1)} : Counts{};
    StoreResult held = connection.exec(HELD_ROOM.c_str(), {account, node, silence});
    // Bytes and files are cut to their limits separately, so one may be granted in full and the
    // other not at all; the caller has to look at both.
    const Counts given{granted(wanted.bytes, quota.bytes, site.bytes, held.number(0, 0)),
                       granted(wanted.files, quota.files, site.files, held.number(0, 1))};
    // A grant is added to what the node already holds for the account, so several transfers share
    // one row. When nothing is granted no row is written.
    if (given.bytes > 0 || given.files > 0) {
        connection.exec("INSERT INTO account_hold (account, node, reserved_bytes, reserved_files)"
                        " VALUES ($1, $2, $3::bigint, $4::bigint) ON CONFLICT (account, node) DO UPDATE SET"
                        " reserved_bytes = account_hold.reserved_bytes + EXCLUDED.reserved_bytes,"
                        " reserved_files = account_hold.reserved_files + EXCLUDED.reserved_files, seen = now()",
                        {account, node, text(given.bytes), text(given.files)});
    }
    transaction.commit();
    return given;
}

// held is what take granted, change is what really happened to the files. For 100 bytes reserved
// and 80 written, the reservation drops by 100 and usage rises by 80; a deletion passes a negative
// change. Both are in one transaction, so a take on another node sees either the reservation or
// the usage, not a gap between them.
void settle(StoreConnection& connection, const std::string& account, const std::string& node, Counts held,
            Counts change)
{
    StoreTransaction transaction(connection);
    connection.exec(LOCK, {account});
    if (change.bytes != 0 || change.files != 0) {
        connection.exec("INSERT INTO account_usage (account, bytes, files)"
                        " VALUES ($1, GREATEST($2::bigint, 0), GREATEST($3::bigint, 0)) ON CONFLICT (account) DO UPDATE"
                        " SET bytes = GREATEST(account_usage.bytes + $2::bigint, 0),"
                        " files = GREATEST(account_usage.files + $3::bigint, 0)",
                        {account, text(change.bytes), text(change.files)});
    }
    if (held.bytes != 0 || held.files != 0) {
        // Only an UPDATE: if the row is gone there is nothing left to give back, and a new one
        // must not appear. GREATEST stops the reservation at 0.
        connection.exec("UPDATE account_hold SET reserved_bytes = GREATEST(reserved_bytes - $3::bigint, 0),"
                        " reserved_files = GREATEST(reserved_files - $4::bigint, 0), seen = now()"
                        " WHERE account = $1 AND node = $2",
                        {account, node, text(held.bytes), text(held.files)});
    }
    transaction.commit();
}

bool read(StoreConnection& connection, const std::string& account, Counts& site)
{
    // A row can exist without a full count, since settle adds to usage without setting counted.
    // Only write sets it.
    StoreResult used =
        connection.exec("SELECT bytes, files FROM account_usage WHERE account = $1 AND counted", {account});
    if (used.rows() != 1) return false;
    site = {used.number(0, 0), used.number(0, 1)};
    return true;
}

// Replaces the usage outright, where settle adds to it, so changes settled before this are
// overwritten by the new count.
void write(StoreConnection& connection, const std::string& account, Counts counts)
{
    StoreTransaction transaction(connection);
    connection.exec(LOCK, {account});
    connection.exec("INSERT INTO account_usage (account, bytes, files, counted) VALUES ($1, $2::bigint, $3::bigint, true)"
                    " ON CONFLICT (account) DO UPDATE SET bytes = EXCLUDED.bytes, files = EXCLUDED.files, counted = true",
                    {account, text(counts.bytes), text(counts.files)});
    transaction.commit();
}

void replace(StoreConnection& connection, const std::string& node, const std::map<std::string, Held>& held)
{
    // Delete and inserts are one transaction, so the other nodes do not see this node holding
    // nothing in between.
    StoreTransaction transaction(connection);
    connection.exec("DELETE FROM account_hold WHERE node = $1", {node});
    for (const auto& [account, holds] : held) {
        if (holds.sessions == 0 && holds.reserved.bytes == 0 && holds.reserved.files == 0) continue;
        connection.exec("INSERT INTO account_hold (account, node, sessions, reserved_bytes, reserved_files)"
                        " VALUES ($1, $2, $3::integer, $4::bigint, $5::bigint)",
                        {account, node, text(holds.sessions), text(holds.reserved.bytes), text(holds.reserved.files)});
    }
    transaction.commit();
}

// Marks the node's rows as seen first, then drops its idle ones, then reads the others. An account
// missing from the result has no row at a recently seen other node; one with only reserved room
// there appears with 0.
std::map<std::string, int> touch(StoreConnection& connection, const std::string& node)
{
    connection.exec("UPDATE account_hold SET seen = now() WHERE node = $1", {node});
    connection.exec("DELETE FROM account_hold WHERE node = $1 AND sessions = 0 AND reserved_bytes = 0"
                    " AND reserved_files = 0",
                    {node});
    StoreResult rows = connection.exec("SELECT account, SUM(sessions) FROM account_hold WHERE node <> $1"
                                       " AND seen > now() - $2::integer * interval '1 second' GROUP BY account",
                                       {node, silence});
    std::map<std::string, int> others;
    for (int row = 0; row < rows.rows(); ++row) others[rows.text(row, 0)] = static_cast<int>(rows.number(row, 1));
    return others;
}

}  // namespace StoreAccountHolds
