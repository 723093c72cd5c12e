#pragma once
// Whether this server takes new sessions, and why not: a balancer's health
// check (an FTP connection that expects 220, an SFTP one that expects the
// server's version line) sees a server that cannot serve by its 421
// greeting, or by SFTP's connection closed before any line. It cannot
//   - while it drains before a stop (a service told to stop takes no new
//     session and lets its sessions at work finish, see ServiceDrain);
//   - while it is on a store that it has not reached for longer than the
//     store's cache age allows (no account logs in then);
//   - while the store it is on has a schema its program does not run on
//     (StoreSchema::unfit: a store older than the release before this
//     program's, or contracted past this program), until the store is
//     migrated or the program upgraded.
//
// Threads: any; the flags are atomic, the reason's text under a lock.
#include <string>

namespace NodeReadiness {

// From now on until the process ends: no new session.
void startDraining();
bool isDraining();
// True when a new session is greeted with 220 (the connection limit aside).
bool canServe();
// Why a new session is refused now, on one line ("" while canServe()).
std::string reason();
// The 421 greeting's text while a new session is refused: the reply's
// usual text, then "Not ready: " and the reason.
std::string refusalText();
// The store this server is on has a schema its program does not run on
// (why), or has one it runs on again ("").
void setStoreUnfit(const std::string& why);

}  // namespace NodeReadiness
