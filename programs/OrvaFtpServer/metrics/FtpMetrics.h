#pragma once
// What the FTP sessions count, by listener ("ftp" for the main port,
// "ftps-implicit" for the implicit FTPS port), and the defender's bans:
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
void failedTransfer(const std::string& listener, const std::string& command, const std::string& cause);
void tlsHandshake(const std::string& listener, bool succeeded);
void refused(const std::string& listener, const std::string& cause);
// The defender: a ban begun (by the defender's scores or an
// administrator), and the number of bans in force now.
void banBegun(bool byAdministrator);
void bansNow(std::int64_t count);

}  // namespace FtpMetrics
