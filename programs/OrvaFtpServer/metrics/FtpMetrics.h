#pragma once
// What the FTP sessions count, by listener ("ftp" for the main port,
// "ftps-implicit" for the implicit FTPS port), the defender's bans, the
// store's state, the admin API's refusals and the certificate's expiry:
// the families of the metrics registry that the sessions and the defender
// add to, declared together here so that /metrics lists each of them (at
// 0) from the start.
//
// Threads: any session thread; see MetricsRegistry.
#include <cstdint>
#include <string>

#include "MetricsRegistry.h"

namespace FtpMetrics {

extern const char* const LISTENER_MAIN;      // "ftp"
extern const char* const LISTENER_IMPLICIT;  // "ftps-implicit"
// Causes of a refused connection.
extern const char* const REFUSED_LIMIT;         // "limit": over the session limit
extern const char* const REFUSED_RULE;          // "rule": a failure rule dropped it
extern const char* const REFUSED_BEFORE_LOGIN;  // "lines-before-login"
extern const char* const REFUSED_BANNED;        // "banned": closed at accept, its address banned
extern const char* const REFUSED_PER_ADDRESS;   // "per-address-limit": the defender's limit

// The families, declared in the global registry (once; every function
// below does it first).
MetricsRegistry& registry();

void sessionStarted(const std::string& listener);
void sessionEnded(const std::string& listener);
void login(const std::string& listener, bool accepted);
// A transfer's end: command RETR, STOR or APPE; bytes moved either way
// (for an upload, those it stored).
void transfer(const std::string& listener, const std::string& command, bool completed, std::int64_t bytes);
// A transfer or listing that failed, by why ("quota", "disk-full",
// "connection", ...: the session's names of its causes).
// Bytes moved by every protocol's transfers so far, in (uploads) or out,
// counted as they pass rather than at a transfer's end: what the console's
// chart follows.
std::int64_t movedBytes(bool in);
void failedTransfer(const std::string& listener, const std::string& command, const std::string& cause);
void tlsHandshake(const std::string& listener, bool succeeded);
void refused(const std::string& listener, const std::string& cause);
// The defender: a ban begun (by the defender's scores or an
// administrator), and the number of bans in force now.
void banBegun(bool byAdministrator);
void bansNow(std::int64_t count);
// A trusted balancer's own connection (a health check), which leaves no
// record of its own.
void balancerConnection(const std::string& listener);
// A server on a PostgreSQL store: whether it reaches the store, how old the
// lists it serves from are, and how many of its changes wait to be written.
void storeState(bool reached, std::int64_t cacheAgeSeconds, std::int64_t writesWaiting);
// The admin API's TCP listener refused or cut a connection: "banned",
// "per-address-limit", "deadline" (no request within its time), "handshake"
// (TLS failed or never began), "token" (a request without the right token).
void apiRefused(const std::string& cause);
// An event of a session or the defender (its kind's name, see Event.h).
void event(const std::string& kind);
// A hook's try done: "ok", "failed" or "timeout", or a delivery given up
// ("dead"); deliveries queued beyond the hooks' queue bound (kept).
void hookRan(const std::string& result);
void hookQueueFull(std::int64_t count);
// The certificate every TLS listener presents: when it expires (seconds
// since the epoch) and the whole days left until then.
void certificate(std::int64_t notAfterSeconds, std::int64_t daysLeft);

}  // namespace FtpMetrics
