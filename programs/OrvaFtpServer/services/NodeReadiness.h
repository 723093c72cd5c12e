#pragma once
// Whether this server takes new sessions: a balancer's health check (an
// FTP connection that expects 220) sees a server that cannot serve by its
// 421 greeting. It cannot while it drains before a stop (a service told
// to stop takes no new session and lets its sessions at work finish, see
// ServiceDrain), nor while it is on a store that
// it has not reached for longer than the store's cache age allows (no
// account logs in then).
//
// Threads: any; the flags are atomic.

namespace NodeReadiness {

// From now on until the process ends: no new session.
void startDraining();
bool isDraining();
// True when a new session is greeted with 220 (the connection limit aside).
bool canServe();

}  // namespace NodeReadiness
