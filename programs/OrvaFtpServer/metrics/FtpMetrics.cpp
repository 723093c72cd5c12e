#include "FtpMetrics.h"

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
    {"orva_ftpd_transferred_files_total", Type::COUNTER, "Files transferred completely, by direction (in, out)."},
    {"orva_ftpd_transfers_total", Type::COUNTER, "Transfers by command and result (ok, failed)."},
    {"orva_ftpd_failed_transfers_total", Type::COUNTER,
     "Transfers and listings that failed, by command and cause (quota, disk-full, file, connection, aborted, "
     "stalled, no-data-connection, not-found)."},
    {"orva_ftpd_tls_handshakes_total", Type::COUNTER, "TLS sessions begun (ok) and handshakes failed, on control and data connections."},
    {"orva_ftpd_refused_connections_total", Type::COUNTER, "Connections refused or ended by the server, by cause."},
    {"orva_ftpd_bans", Type::GAUGE, "Client addresses and prefixes banned now."},
    {"orva_ftpd_bans_total", Type::COUNTER, "Bans begun since the start, by who made them (defender, administrator)."},
};

const char* directionOf(const std::string& command)
{
    return command == "RETR" ? "out" : "in";
}

}  // namespace

MetricsRegistry& registry()
{
    static MetricsRegistry& global = [] () -> MetricsRegistry& {
        MetricsRegistry& held = MetricsRegistry::global();
        for (const FamilyRow& row : FAMILIES) held.declare(row.name, row.type, row.help);
        // Shown at 0 before the first ban.
        held.series("orva_ftpd_bans", {});
        return held;
    }();
    return global;
}

void sessionStarted(const std::string& listener)
{
    registry().add("orva_ftpd_sessions", {{"listener", listener}});
    registry().add("orva_ftpd_sessions_total", {{"listener", listener}});
}

void sessionEnded(const std::string& listener)
{
    registry().add("orva_ftpd_sessions", {{"listener", listener}}, -1);
}

void login(const std::string& listener, bool accepted)
{
    registry().add("orva_ftpd_logins_total", {{"listener", listener}, {"result", accepted ? "ok" : "failed"}});
}

void transfer(const std::string& listener, const std::string& command, bool completed, std::int64_t bytes)
{
    const char* direction = directionOf(command);
    registry().add("orva_ftpd_transfers_total",
                   {{"listener", listener}, {"command", command}, {"result", completed ? "ok" : "failed"}});
    if (bytes > 0)
        registry().add("orva_ftpd_transferred_bytes_total", {{"listener", listener}, {"direction", direction}}, bytes);
    if (completed) registry().add("orva_ftpd_transferred_files_total", {{"listener", listener}, {"direction", direction}});
}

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

void banBegun(bool byAdministrator)
{
    registry().add("orva_ftpd_bans_total", {{"by", byAdministrator ? "administrator" : "defender"}});
}

void bansNow(std::int64_t count)
{
    registry().series("orva_ftpd_bans", {}).set(count);
}

}  // namespace FtpMetrics
