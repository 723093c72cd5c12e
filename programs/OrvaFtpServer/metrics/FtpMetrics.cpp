/*
 * Turns what happens in sessions, transfers, bans, hooks and the store into labelled numbers in
 * the global metrics registry. Functions that record something reach it through registry(), whose
 * first call declares the families of the table and installs two collectors. Events are added to
 * counters, while states such as the bans in force overwrite a gauge. A transfer's end takes a
 * shorter way, through series pointers kept per thread. Bytes in motion and object store requests
 * are counted elsewhere and copied in when the metrics are read.
 */
#include "FtpMetrics.h"

#include "orva3/net/TransferPace.h"
#include "orva3/objectstore/S3Client.h"

namespace FtpMetrics {

const char* const LISTENER_MAIN = "ftp";
const char* const LISTENER_IMPLICIT = "ftps-implicit";
const char* const REFUSED_LIMIT = "limit";
const char* const REFUSED_RULE = "rule";
const char* const REFUSED_BEFORE_LOGIN = "lines-before-login";
const char* const REFUSED_BANNED = "banned";
const char* const REFUSED_PER_ADDRESS = "per-address-limit";

namespace {

using Type = MetricsRegistry::Type;

// The name is the key by which the functions below find the family, so the spellings must agree:
// series() throws std::logic_error for a name that has no row here.
struct FamilyRow {
    const char* name;
    Type type;
    const char* help;
};

// One row per family: adding one is a row here and a function above.
const FamilyRow FAMILIES[] = {
    {"orva_ftpd_sessions", Type::GAUGE, "FTP sessions open now."},
    {"orva_ftpd_sessions_total", Type::COUNTER, "FTP sessions accepted since the start."},
    {"orva_ftpd_logins_total", Type::COUNTER, "Logins by result (ok, failed)."},
    {"orva_ftpd_transferred_bytes_total", Type::COUNTER, "Bytes moved by transfers, by direction (in, out)."},
    {"orva_ftpd_moved_bytes_total", Type::COUNTER,
     "Bytes moved by transfers of every protocol as they pass, by direction (in, out): a long transfer's bytes "
     "show while it runs, a failed one's too."},
    {"orva_ftpd_transferred_files_total", Type::COUNTER, "Files transferred completely, by direction (in, out)."},
    {"orva_ftpd_transfers_total", Type::COUNTER, "Transfers by command and result (ok, failed)."},
    {"orva_ftpd_failed_transfers_total", Type::COUNTER,
     "Transfers and listings that failed, by command and cause (quota, store-unavailable, disk-full, file, "
     "connection, aborted, stalled, no-data-connection, not-found)."},
    {"orva_ftpd_tls_handshakes_total", Type::COUNTER, "TLS sessions begun (ok) and handshakes failed, on control and data connections."},
    {"orva_ftpd_refused_connections_total", Type::COUNTER, "Connections refused or ended by the server, by cause."},
    {"orva_ftpd_bans", Type::GAUGE, "Client addresses and prefixes banned now."},
    {"orva_ftpd_bans_total", Type::COUNTER, "Bans begun since the start, by who made them (defender, administrator)."},
    {"orva_ftpd_balancer_connections_total", Type::COUNTER,
     "A trusted balancer's own connections (its health checks), counted here and not logged one by one."},
    {"orva_ftpd_store_up", Type::GAUGE, "1 while the PostgreSQL store is reached, 0 while it is not."},
    {"orva_ftpd_store_cache_age_seconds", Type::GAUGE,
     "Seconds since the store was last reached: the age of the accounts and rules sessions log in by."},
    {"orva_ftpd_store_writes_waiting", Type::GAUGE,
     "Changes made here (bans, lifts, failure counts) that wait to be written to the store."},
    {"orva_ftpd_api_refused_connections_total", Type::COUNTER,
     "Connections to the admin API's TCP listener refused or cut, by cause."},
    {"orva_ftpd_events_total", Type::COUNTER, "Events of the sessions and the defender, by kind."},
    {"orva_ftpd_hooks_total", Type::COUNTER, "Hooks run, by result (ok, failed, timeout)."},
    {"orva_ftpd_hook_queue_full_total", Type::COUNTER, "Hooks left out because their queue was full."},
    {"orva_ftpd_objectstore_requests_total", Type::COUNTER,
     "Requests sent to object stores, by HTTP method (HEAD, GET, PUT, POST, DELETE): what the sessions' work "
     "costs the store (a small file's upload is one PUT)."},
    {"orva_ftpd_certificate_not_after_seconds", Type::GAUGE,
     "When the certificate every TLS listener presents expires, in seconds since the epoch."},
    // In days, for an alert that needs no arithmetic; one word, since
    // promtool holds a name with "_days" to the base unit, seconds.
    {"orva_ftpd_certificate_daysleft", Type::GAUGE,
     "Whole days left before the certificate every TLS listener presents expires (negative past its end)."},
};

// Anything but RETR counts as incoming, so STOR and APPE share one direction.
const char* directionOf(const std::string& command)
{
    return command == "RETR" ? "out" : "in";
}

}  // namespace

// The initialiser of the static runs once, even when several threads arrive together, and the
// others wait until the families are declared. Code inside it must use held: calling registry()
// there, directly or through a function such as event(), would enter the same initialisation
// again.
MetricsRegistry& registry()
{
    static MetricsRegistry& global = [] () -> MetricsRegistry& {
        MetricsRegistry& held = MetricsRegistry::global();
        for (const FamilyRow& row : FAMILIES) held.declare(row.name, row.type, row.help);
        // Shown at 0 before the first ban.
        held.series("orva_ftpd_bans", {});
        // A family without a series shows only its HELP and TYPE lines; making the series here
        // gives it a sample of 0 as well.
        held.series("orva_ftpd_hook_queue_full_total", {});
        // Counted by the transfers themselves (an atomic add per chunk),
        // copied into the registry when it is read.
        held.setCollector("moved-bytes", [&held] {
            // Set, not added, because the source is a running total: readings of 100 and then 150
            // must leave 150, where adding would make 250. The captured registry is a static
            // object, so the collector may outlive this initialiser.
            held.series("orva_ftpd_moved_bytes_total", {{"direction", "in"}}).set(movedBytes(true));
            held.series("orva_ftpd_moved_bytes_total", {{"direction", "out"}}).set(movedBytes(false));
        });
        // Counted by the store's client as each request leaves.
        held.setCollector("objectstore-requests", [&held] {
            // Every method gets its series at each run, so one that was never sent still shows
            // with its count.
            for (const char* method : orva3::objectstore::S3Client::METHODS)
                held.series("orva_ftpd_objectstore_requests_total", {{"method", method}})
                    .set(orva3::objectstore::S3Client::sent(method));
        });
        return held;
    }();
    return global;
}

// Reads the running total without going through registry(), so the value is current even between
// two readings of the metrics.
std::int64_t movedBytes(bool in)
{
    return orva3::net::TransferPace::moved(in);
}

// Raises the gauge and the total together. Each call needs one sessionEnded() with the same
// listener, or the gauge drifts: three starts and one end leave the gauge at 2 and the total at 3.
void sessionStarted(const std::string& listener)
{
    registry().add("orva_ftpd_sessions", {{"listener", listener}});
    registry().add("orva_ftpd_sessions_total", {{"listener", listener}});
}

// Lowers the gauge alone; the total is a counter and must not fall.
void sessionEnded(const std::string& listener)
{
    registry().add("orva_ftpd_sessions", {{"listener", listener}}, -1);
}

void login(const std::string& listener, bool accepted)
{
    registry().add("orva_ftpd_logins_total", {{"listener", listener}, {"result", accepted ? "ok" : "failed"}});
}

namespace {

// The series a transfer's end adds to, kept for the thread's last listener
// and command: a session moves file after file under the same ones, and a
// series stays where the registry made it. Each is found the first time it
// is added to, so that none shows before it counted something.
struct TransferSeries {
    std::string listener;
    std::string command;
    MetricsRegistry::Series* transfers[2] = {nullptr, nullptr};  // failed, ok
    MetricsRegistry::Series* bytes = nullptr;
    MetricsRegistry::Series* files = nullptr;
};

// The reference is to the calling thread's own copy, so its pointers need no lock. It holds one
// pair only, and the next call with another pair overwrites it.
TransferSeries& transferSeries(const std::string& listener, const std::string& command)
{
    thread_local TransferSeries kept;
    // A change of either name drops all the pointers at once, since each belongs to the old
    // labels. The counts stay in the registry: going from RETR to STOR and back finds the earlier
    // RETR series again and adds on.
    if (kept.listener != listener || kept.command != command) kept = TransferSeries{listener, command};
    return kept;
}

}  // namespace

// Bytes count whether or not the transfer completed, files only when it did. A STOR that fails
// after 500 bytes adds 1 to its failed series and 500 to the incoming bytes; a completed RETR of
// an empty file adds 1 to ok and 1 to the outgoing files, and no bytes.
void transfer(const std::string& listener, const std::string& command, bool completed, std::int64_t bytes)
{
    TransferSeries& kept = transferSeries(listener, command);
    // A reference to the kept pointer itself, so that the assignment below fills the slot for the
    // next transfer.
    MetricsRegistry::Series*& transfers = kept.transfers[completed ? 1 : 0];
    if (transfers == nullptr)
        transfers = &registry().series("orva_ftpd_transfers_total", {{"listener", listener},
                                                                     {"command", command},
                                                                     {"result", completed ? "ok" : "failed"}});
    transfers->add();
    const char* direction = directionOf(command);
    // Zero makes no series, and a negative number cannot lower the counter.
    if (bytes > 0) {
        if (kept.bytes == nullptr)
            kept.bytes = &registry().series("orva_ftpd_transferred_bytes_total",
                                            {{"listener", listener}, {"direction", direction}});
        kept.bytes->add(bytes);
    }
    if (completed) {
        if (kept.files == nullptr)
            kept.files = &registry().series("orva_ftpd_transferred_files_total",
                                            {{"listener", listener}, {"direction", direction}});
        kept.files->add();
    }
}

// Adds to the family of causes only; the failed result in the transfers family comes from
// transfer(). Each new cause makes a series that stays, so causes should come from a small fixed
// set and never carry a path or a message.
void failedTransfer(const std::string& listener, const std::string& command, const std::string& cause)
{
    registry().add("orva_ftpd_failed_transfers_total", {{"listener", listener}, {"command", command}, {"cause", cause}});
}

void tlsHandshake(const std::string& listener, bool succeeded)
{
    registry().add("orva_ftpd_tls_handshakes_total", {{"listener", listener}, {"result", succeeded ? "ok" : "failed"}});
}

void refused(const std::string& listener, const std::string& cause)
{
    registry().add("orva_ftpd_refused_connections_total", {{"listener", listener}, {"cause", cause}});
}

// Counts the beginning only. The gauge of bans in force moves through bansNow().
void banBegun(bool byAdministrator)
{
    registry().add("orva_ftpd_bans_total", {{"by", byAdministrator ? "administrator" : "defender"}});
}

// Takes the whole number in force, not a difference, so a repeated call does no harm.
void bansNow(std::int64_t count)
{
    registry().series("orva_ftpd_bans", {}).set(count);
}

void balancerConnection(const std::string& listener)
{
    registry().add("orva_ftpd_balancer_connections_total", {{"listener", listener}});
}

// The three gauges are stored one after another, so a reading in between can mix new and old
// values. They have no samples until the first call.
void storeState(bool reached, std::int64_t cacheAgeSeconds, std::int64_t writesWaiting)
{
    registry().series("orva_ftpd_store_up", {}).set(reached ? 1 : 0);
    registry().series("orva_ftpd_store_cache_age_seconds", {}).set(cacheAgeSeconds);
    registry().series("orva_ftpd_store_writes_waiting", {}).set(writesWaiting);
}

void apiRefused(const std::string& cause)
{
    registry().add("orva_ftpd_api_refused_connections_total", {{"cause", cause}});
}

void event(const std::string& kind)
{
    registry().add("orva_ftpd_events_total", {{"event", kind}});
}

void hookRan(const std::string& result)
{
    registry().add("orva_ftpd_hooks_total", {{"result", result}});
}

// The count is added, so it must be what was newly left out, not a running total.
void hookQueueFull(std::int64_t count)
{
    registry().add("orva_ftpd_hook_queue_full_total", {}, count);
}

// Both values are stored as given and stay until the next call; the days do not count down by
// themselves.
void certificate(std::int64_t notAfterSeconds, std::int64_t daysLeft)
{
    registry().series("orva_ftpd_certificate_not_after_seconds", {}).set(notAfterSeconds);
    registry().series("orva_ftpd_certificate_daysleft", {}).set(daysLeft);
}

}  // namespace FtpMetrics
