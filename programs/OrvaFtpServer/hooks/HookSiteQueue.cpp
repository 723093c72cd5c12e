/*
 * Keeps hook deliveries as rows of the PostgreSQL table hook_event, which the nodes of a site
 * share. A row enters as pending through put, is leased to one node by claim, and ends as
 * delivered or dead; retry and release leave it pending without a holder, and replay turns a dead
 * row pending again. The updates that renew, give back or settle a row ask for state pending, so
 * one that comes after the row has ended changes nothing. Leases and retry waits run on the
 * database's now(), so the nodes' clocks need not agree on them. What prune deletes it adds to
 * hook_tally, and read sums both.
 */
#include "HookSiteQueue.h"

#include <algorithm>

namespace {

// ASCII alone: the connection's conversion has nothing to change.
std::string asciiOf(const nlohmann::json& event)
{
    // Bytes that are not valid UTF-8 become replacement characters; with the default handler dump
    // would throw, and one such event would stop its whole batch in put.
    return event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// PostgreSQL's array form of the numbers: "{1,2,3}".
std::string arrayOf(const std::vector<long long>& numbers)
{
    std::string text = "{";
    for (const long long number : numbers) {
        // The brace alone is one character, so the comma starts with the second number. No numbers
        // give "{}", which matches no row in = ANY.
        if (text.size() > 1) text += ',';
        text += std::to_string(number);
    }
    return text + "}";
}

// Parses without exceptions: text that is no JSON object comes back as an empty object, so one
// unreadable payload does not keep the other rows from being claimed or read.
nlohmann::json eventOf(const std::string& text)
{
    nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
    return event.is_object() ? event : nlohmann::json::object();
}

// A row of the columns ROW_COLUMNS names, from column 0. A pending row's
// ended is its replay's time (HookSiteQueue.h), not its end.
const char* const ROW_COLUMNS =
    "seq, hook, lane, payload, attempts, error,"
    " (extract(epoch FROM CASE WHEN state = 'pending' THEN next_try ELSE ended END) * 1000)::bigint,"
    " coalesce((extract(epoch FROM CASE WHEN state = 'pending' THEN ended END) * 1000)::bigint, 0)";

// Reads by position: a change in the order of ROW_COLUMNS must be made here too.
HookDelivery deliveryOf(const StoreResult& rows, int row)
{
    HookDelivery delivery;
    delivery.seq = rows.number(row, 0);
    delivery.hook = rows.number(row, 1);
    delivery.lane = rows.text(row, 2);
    delivery.event = eventOf(rows.text(row, 3));
    delivery.attempts = static_cast<int>(rows.number(row, 4));
    delivery.error = rows.text(row, 5);
    delivery.at = rows.number(row, 6);
    // 0 unless the row is pending and was replayed; the runner's time bound then starts at the
    // event's own time.
    delivery.since = rows.number(row, 7);
    return delivery;
}

}  // namespace

namespace HookSiteQueue {

void put(StoreConnection& connection, const std::vector<HookDelivery>& deliveries, const std::string& node)
{
    // The batch is stored whole or not at all. The runner notes its deliveries as moved only after
    // this returns, so a batch may be put twice; the conflict on event_id and hook then drops the
    // rows already there.
    StoreTransaction transaction(connection);
    for (const HookDelivery& delivery : deliveries)
        connection.exec("INSERT INTO hook_event (event_id, hook, lane, payload, node, attempts, error, next_try, ended)"
                        " VALUES ($1, $2::bigint, $3, $4, $5, $6::integer, $7,"
                        " CASE WHEN $8::bigint > 0 THEN to_timestamp($8::bigint / 1000.0) ELSE now() END,"
                        " CASE WHEN $9::bigint > 0 THEN to_timestamp($9::bigint / 1000.0) END)"
                        " ON CONFLICT (event_id, hook) DO NOTHING",
                        {delivery.event.value("event_id", std::string()), std::to_string(delivery.hook),
                         delivery.lane, asciiOf(delivery.event), node, std::to_string(delivery.attempts),
                         delivery.error, std::to_string(delivery.at), std::to_string(delivery.since)});
    transaction.commit();
}

// Takes at most one row of a lane, its earliest pending: with 5, 6 and 7 pending in a lane, only 5
// can go, and 6 waits until 5 is delivered or dead, through its retries too. SKIP LOCKED lets
// nodes that claim at the same moment pass over each other's rows instead of waiting. A lease that
// ran out makes the row free again, so a node that died does not hold it for good.
std::vector<HookDelivery> claim(StoreConnection& connection, const std::string& node,
                                const std::vector<long long>& hooks, int limit, int leaseSeconds)
{
    // A row is due when its time came, no node holds a lease on it, and
    // nothing earlier of its lane is pending (out with a node included).
    const std::string sql = std::string("UPDATE hook_event SET claimed_by = $1,"
                                        " claimed_until = now() + make_interval(secs => $2::integer)"
                                        " WHERE seq IN (SELECT due.seq FROM hook_event due"
                                        " WHERE due.state = 'pending' AND due.next_try <= now()"
                                        " AND (due.claimed_until IS NULL OR due.claimed_until < now())"
                                        " AND due.hook = ANY($3::bigint[])"
                                        " AND NOT EXISTS (SELECT 1 FROM hook_event earlier"
                                        " WHERE earlier.lane = due.lane AND earlier.state = 'pending'"
                                        " AND earlier.seq < due.seq)"
                                        " ORDER BY due.seq LIMIT $4::integer FOR UPDATE OF due SKIP LOCKED)"
                                        " RETURNING ") +
                            ROW_COLUMNS;
    const StoreResult rows = connection.exec(
        sql.c_str(), {node, std::to_string(leaseSeconds), arrayOf(hooks), std::to_string(limit)});
    std::vector<HookDelivery> claimed;
    for (int row = 0; row < rows.rows(); ++row) claimed.push_back(deliveryOf(rows, row));
    // The inner ORDER BY only chooses which rows are taken; RETURNING promises no order.
    std::sort(claimed.begin(), claimed.end(),
              [](const HookDelivery& a, const HookDelivery& b) { return a.seq < b.seq; });
    return claimed;
}

// The new lease counts from now and is not added to the old one. Since claimed_by is asked and not
// claimed_until, a lease that ran out is still renewed if no other node has taken the row.
void renew(StoreConnection& connection, const std::string& node, const std::vector<long long>& seqs,
           int leaseSeconds)
{
    if (seqs.empty()) return;
    connection.exec("UPDATE hook_event SET claimed_until = now() + make_interval(secs => $3::integer)"
                    " WHERE seq = ANY($2::bigint[]) AND claimed_by = $1 AND state = 'pending'",
                    {node, arrayOf(seqs), std::to_string(leaseSeconds)});
}

// Attempts and next_try stay as they were: giving a row back is not a try, and another node may
// claim it at once.
void release(StoreConnection& connection, const std::string& node, const std::vector<long long>& seqs)
{
    if (seqs.empty()) return;
    connection.exec("UPDATE hook_event SET claimed_by = NULL, claimed_until = NULL"
                    " WHERE seq = ANY($2::bigint[]) AND claimed_by = $1 AND state = 'pending'",
                    {node, arrayOf(seqs)});
}

// attempts is the total so far, not an increment. The new ended replaces a replay's time and
// starts the hour after which prune deletes the row.
void delivered(StoreConnection& connection, long long seq, int attempts)
{
    // Whoever holds it now: it reached its receiver.
    connection.exec("UPDATE hook_event SET state = 'delivered', attempts = $2::integer, claimed_by = NULL,"
                    " claimed_until = NULL, ended = now() WHERE seq = $1::bigint AND state = 'pending'",
                    {std::to_string(seq), std::to_string(attempts)});
}

// waitMs is a length of time, not a moment: 1500 makes the row due 1.5 seconds from the database's
// now(). ended is left alone, so a replayed row keeps the start of its time bound.
void retry(StoreConnection& connection, const std::string& node, long long seq, int attempts,
           const std::string& error, long long waitMs)
{
    // A row whose lease another node took over is that node's to settle.
    connection.exec("UPDATE hook_event SET attempts = $3::integer, error = $4,"
                    " next_try = now() + make_interval(secs => $5::bigint / 1000.0),"
                    " claimed_by = NULL, claimed_until = NULL"
                    " WHERE seq = $1::bigint AND claimed_by = $2 AND state = 'pending'",
                    {std::to_string(seq), node, std::to_string(attempts), error, std::to_string(waitMs)});
}

// Once dead, the row no longer holds back the later ones of its lane.
void dead(StoreConnection& connection, long long seq, int attempts, const std::string& error)
{
    connection.exec("UPDATE hook_event SET state = 'dead', attempts = $2::integer, error = $3, claimed_by = NULL,"
                    " claimed_until = NULL, ended = now() WHERE seq = $1::bigint AND state = 'pending'",
                    {std::to_string(seq), std::to_string(attempts), error});
}

void prune(StoreConnection& connection)
{
    StoreTransaction transaction(connection);
    // Deletes and counts in one statement: a tally of 40 with 3 rows gone becomes 43. Until then a
    // delivered row also makes put skip the same event for the same hook.
    connection.exec("WITH gone AS (DELETE FROM hook_event WHERE state = 'delivered'"
                    " AND ended < now() - interval '1 hour' RETURNING hook)"
                    " INSERT INTO hook_tally (hook, delivered) SELECT hook, count(*) FROM gone GROUP BY hook"
                    " ON CONFLICT (hook) DO UPDATE SET delivered = hook_tally.delivered + excluded.delivered");
    // Keeps the dead rows with the highest seq: if the limit were 2, then of 4, 7 and 9 the row 4
    // would go.
    connection.exec("WITH kept AS (SELECT seq FROM hook_event WHERE state = 'dead' ORDER BY seq DESC"
                    " LIMIT $1::integer),"
                    " gone AS (DELETE FROM hook_event WHERE state = 'dead' AND seq NOT IN (SELECT seq FROM kept)"
                    " RETURNING hook)"
                    " INSERT INTO hook_tally (hook, failed) SELECT hook, count(*) FROM gone GROUP BY hook"
                    " ON CONFLICT (hook) DO UPDATE SET failed = hook_tally.failed + excluded.failed",
                    {std::to_string(HookJournalState::DEAD_KEPT)});
    transaction.commit();
}

std::vector<HookDelivery> replay(StoreConnection& connection, const HookReplayFilter& filter)
{
    // Without a bound the UPDATE below would take every dead row.
    if (!filter.bounded()) return {};
    // The filter's bounds alone, each a parameter.
    std::string sql = "UPDATE hook_event SET state = 'pending', attempts = 0, error = '', next_try = now(),"
                      " ended = now(), claimed_by = NULL, claimed_until = NULL WHERE state = 'dead'";
    std::vector<StoreParam> params;
    // The value is pushed first, so the list's size is its parameter's number: hook and fromMs
    // alone become $1 and $2. Each condition needs exactly one question mark.
    const auto bound = [&](const std::string& condition, const std::string& value) {
        params.push_back(value);
        std::string numbered = condition;
        numbered.replace(numbered.find('?'), 1, "$" + std::to_string(params.size()));
        sql += " AND " + numbered;
    };
    if (!filter.eventId.empty()) bound("event_id = ?", filter.eventId);
    if (filter.hook != 0) bound("hook = ?::bigint", std::to_string(filter.hook));
    if (!filter.kind.empty()) bound("payload::jsonb ->> 'event' = ?", filter.kind);
    const char* const eventTime = "(extract(epoch FROM (payload::jsonb ->> 'time')::timestamptz) * 1000)::bigint";
    // The start is included and the end is not: from 1000 until 2000 takes an event at 1000 but
    // not one at 2000. 0 sets no bound.
    if (filter.fromMs != 0) bound(std::string(eventTime) + " >= ?::bigint", std::to_string(filter.fromMs));
    if (filter.untilMs != 0) bound(std::string(eventTime) + " < ?::bigint", std::to_string(filter.untilMs));
    sql += std::string(" RETURNING ") + ROW_COLUMNS;
    const StoreResult rows = connection.exec(sql.c_str(), params);
    std::vector<HookDelivery> replayed;
    for (int row = 0; row < rows.rows(); ++row) replayed.push_back(deliveryOf(rows, row));
    std::sort(replayed.begin(), replayed.end(),
              [](const HookDelivery& a, const HookDelivery& b) { return a.seq < b.seq; });
    return replayed;
}

// Rows out with a node count too, as they stay pending until settled.
long long pendingCount(StoreConnection& connection)
{
    return connection.exec("SELECT count(*) FROM hook_event WHERE state = 'pending'").number(0, 0);
}

HookJournalState read(StoreConnection& connection)
{
    HookJournalState state;
    const std::string columns = ROW_COLUMNS;
    const StoreResult pending =
        connection.exec(("SELECT " + columns + " FROM hook_event WHERE state = 'pending' ORDER BY seq").c_str());
    for (int row = 0; row < pending.rows(); ++row) {
        HookDelivery delivery = deliveryOf(pending, row);
        state.pending[delivery.seq] = std::move(delivery);
    }
    const StoreResult dead = connection.exec(
        ("SELECT " + columns + " FROM hook_event WHERE state = 'dead' ORDER BY seq DESC LIMIT $1::integer").c_str(),
        {std::to_string(HookJournalState::DEAD_KEPT)});
    // The query gives the newest first so that LIMIT keeps those; walking backwards puts the
    // oldest first in the list.
    for (int row = dead.rows() - 1; row >= 0; --row) state.dead.push_back(deliveryOf(dead, row));
    // Adds what prune has tallied to the rows still kept. UNION ALL matters: UNION would merge two
    // equal lines of a hook, and 5 and 5 would count as 5.
    const StoreResult counts = connection.exec(
        "SELECT hook, sum(delivered)::bigint, sum(failed)::bigint FROM ("
        " SELECT hook, delivered, failed FROM hook_tally UNION ALL"
        " SELECT hook, count(*) FILTER (WHERE state = 'delivered'), count(*) FILTER (WHERE state = 'dead')"
        " FROM hook_event GROUP BY hook) AS every GROUP BY hook");
    for (int row = 0; row < counts.rows(); ++row) {
        HookTally& tally = state.tally[counts.number(row, 0)];
        tally.delivered = counts.number(row, 1);
        tally.failed = counts.number(row, 2);
    }
    // Takes each hook's row with the highest seq that has an error. That may be a delivered row,
    // since delivered leaves the error of an earlier try in place.
    const StoreResult errors = connection.exec(
        "SELECT DISTINCT ON (hook) hook, error, (extract(epoch FROM coalesce(ended, next_try)) * 1000)::bigint"
        " FROM hook_event WHERE error <> '' ORDER BY hook, seq DESC");
    for (int row = 0; row < errors.rows(); ++row) {
        HookTally& tally = state.tally[errors.number(row, 0)];
        tally.error = errors.text(row, 1);
        tally.at = errors.number(row, 2);
    }
    // The map is ordered by seq, so its last key is the highest pending one; ended rows do not
    // count.
    state.lastSeq = state.pending.empty() ? 0 : state.pending.rbegin()->first;
    return state;
}

}  // namespace HookSiteQueue
