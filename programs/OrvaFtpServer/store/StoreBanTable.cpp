/*
 * Keeps the bans in the store's ban table, one row per address, for servers and the command line
 * alike. The public calls run their work through attempt, which turns a StoreError into false and
 * keeps its text in error. add and save write with put and then clear out old rows in the same
 * transaction. A ban written under a node's name is claimed from the start; one written with an
 * empty node stays unclaimed until a server's claim takes it and learns its address.
 */
#include "StoreBanTable.h"

#include <ctime>

#include "StoreSchema.h"

StoreBanTable::StoreBanTable(StoreConnection& connection, std::string node, long long memorySeconds)
    : connection(connection), node(std::move(node)), memorySeconds(memorySeconds)
{
}

// error holds the outcome of the last attempt: emptied on success, the failure's text otherwise.
// Only StoreError is caught; any other exception goes on to the caller.
template <typename Action>
bool StoreBanTable::attempt(Action action)
{
    try {
        action();
        error.clear();
        return true;
    } catch (const StoreError& failure) {
        error = failure.what();
        return false;
    }
}

bool StoreBanTable::load(std::vector<Ban>& bans)
{
    return attempt([&] {
        // A store before the bans' versions reads at version 0.
        const bool versioned = StoreSchema::uses(connection, StoreSchema::BAN_VERSIONS);
        // The columns are read by position below, so their order here must match. A row without an
        // end reads as ending when it began.
        const std::string select =
            std::string("SELECT address, extract(epoch FROM since)::bigint,"
                        " extract(epoch FROM coalesce(until, since))::bigint, repeat, score, reason, ") +
            (versioned ? "version" : "0::bigint") + " FROM ban ORDER BY since, address";
        StoreResult rows = connection.exec(select.c_str());
        std::vector<Ban> read;
        for (int row = 0; row < rows.rows(); ++row) {
            Ban ban;
            ban.address = rows.text(row, 0);
            ban.since = rows.number(row, 1);
            ban.until = rows.number(row, 2);
            ban.repeat = static_cast<int>(rows.number(row, 3));
            ban.score = static_cast<int>(rows.number(row, 4));
            ban.causes = rows.text(row, 5);
            ban.version = rows.number(row, 6);
            read.push_back(ban);
        }
        // Handed over only when every row was read, so a failure midway leaves the caller's list
        // as it was.
        bans = std::move(read);
    });
}

// An empty list can mean no bans or a failed read; only error tells which, as the result of load
// is dropped.
std::vector<Ban> StoreBanTable::list()
{
    std::vector<Ban> bans;
    load(bans);
    return bans;
}

// Adds the ban, or overwrites the row the address already has. It throws StoreError, so it is
// called from inside attempt. The values stand in the order of $1 to $7, and nullif turns an empty
// node into the NULL that claim looks for.
void StoreBanTable::put(const Ban& ban)
{
    // A server's ban is told by that server; the command line's waits
    // for a server to claim it.
    std::vector<StoreParam> values = {ban.address,          std::to_string(ban.score), ban.causes,
                                       node,                 std::to_string(ban.since), std::to_string(ban.until),
                                       std::to_string(ban.repeat)};
    if (!StoreSchema::uses(connection, StoreSchema::BAN_VERSIONS)) {
        connection.exec("INSERT INTO ban (address, score, reason, node, since, until, repeat, claimed)"
                        " VALUES ($1, $2::integer, $3, $4, to_timestamp($5::bigint), to_timestamp($6::bigint),"
                        " $7::integer, nullif($4, ''))"
                        " ON CONFLICT (address) DO UPDATE SET score = EXCLUDED.score, reason = EXCLUDED.reason,"
                        " node = EXCLUDED.node, since = EXCLUDED.since, until = EXCLUDED.until,"
                        " repeat = EXCLUDED.repeat, claimed = EXCLUDED.claimed",
                        values);
        return;
    }
    // The version goes last, as $8, so the first seven values serve both statements.
    values.push_back(std::to_string(ban.version));
    connection.exec("INSERT INTO ban (address, score, reason, node, since, until, repeat, claimed, version)"
                    " VALUES ($1, $2::integer, $3, $4, to_timestamp($5::bigint), to_timestamp($6::bigint), $7::integer,"
                    " nullif($4, ''), $8::bigint)"
                    " ON CONFLICT (address) DO UPDATE SET score = EXCLUDED.score, reason = EXCLUDED.reason,"
                    " node = EXCLUDED.node, since = EXCLUDED.since, until = EXCLUDED.until, repeat = EXCLUDED.repeat,"
                    " claimed = EXCLUDED.claimed, version = EXCLUDED.version",
                    values);
}

// Counts from the ban's end, not its start, so a long ban still running is kept. With
// memorySeconds 3600 at time 1000000 the bound is 996400: a ban that ended at 996399 goes, one
// that ended at 996400 stays. The time is this machine's clock, not the database's.
void StoreBanTable::dropForgotten()
{
    const long long before = static_cast<long long>(std::time(nullptr)) - memorySeconds;
    connection.exec("DELETE FROM ban WHERE coalesce(until, since) < to_timestamp($1::bigint)", {std::to_string(before)});
}

bool StoreBanTable::add(const Ban& ban)
{
    return attempt([&] {
        StoreTransaction transaction(connection);
        put(ban);
        dropForgotten();
        transaction.commit();
    });
}

// Makes the table hold just this list. The DELETE and the inserts commit together, so a failure
// among them does not leave a half-written table. If an address is listed twice, the later entry
// wins; a ban that ended too long ago is dropped again at once.
bool StoreBanTable::save(const std::vector<Ban>& bans)
{
    return attempt([&] {
        StoreTransaction transaction(connection);
        connection.exec("DELETE FROM ban");
        for (const Ban& ban : bans) put(ban);
        dropForgotten();
        transaction.commit();
    });
}

// False both when the store failed and when the address had no ban; error is empty in the second
// case.
bool StoreBanTable::remove(const std::string& address)
{
    bool found = false;
    const bool done = attempt([&] {
        StoreResult gone = connection.exec("DELETE FROM ban WHERE address = $1 RETURNING address", {address});
        found = gone.rows() > 0;
    });
    return done && found;
}

bool StoreBanTable::claim(std::vector<std::string>& addresses)
{
    // Without a node name there is nobody to claim for, so nothing is asked of the store and that
    // counts as success.
    if (node.empty()) return true;
    return attempt([&] {
        // One statement: of two servers claiming at once, the row lock
        // gives each row to one, the other sees it claimed.
        StoreResult claimed =
            connection.exec("UPDATE ban SET claimed = $1 WHERE claimed IS NULL RETURNING address", {node});
        // The addresses are added to what the caller's list already holds. Each row is returned by
        // one claim only, because it is no longer NULL afterwards.
        for (int row = 0; row < claimed.rows(); ++row) addresses.push_back(claimed.text(row, 0));
    });
}
