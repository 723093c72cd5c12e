#pragma once
// A service's drain before its stop: behind a balancer a node told to stop
// (SIGTERM) first fails the balancer's health check and takes no new
// session (NodeReadiness, 421 to every new connection), then lets the
// sessions at work finish their work: a session serving a command, or one
// that had a command in the last drain-idle-seconds (a client mirroring a
// tree sends its next command at once), is served on; one idle for that
// long (at once, or later when its work is done) is ended with 421, as is
// any session still there at drain-seconds, when the server stops as ever
// (a transfer running then is cut as a stop cuts it). A QUIT is answered
// as ever.
//
// Records: 2000110 when it begins, 2000111 when every session has ended,
// 3000110 when the time is over first, 3000111 when another stop signal
// ends it at once; each session it ends for being idle 2000060.
#include <functional>

class OrvaFtpServer;

namespace ServiceDrain {

// Why a session the drain ends was ended, as its record (2000060) says.
extern const char* const REASON_IDLE;

// Ends the server's sessions idle for at least idleMilliseconds; the
// sessions left (at work, or ending).
int endIdleSessions(OrvaFtpServer& server, unsigned long long idleMilliseconds);

// Returns once no session is left, the seconds have passed, or stopNow
// (which waits at most the milliseconds it is given for another stop
// signal) returns true. idleSeconds: how long a session may be idle before
// it is ended.
void drain(OrvaFtpServer& server, int seconds, int idleSeconds, const std::function<bool(int milliseconds)>& stopNow);

}  // namespace ServiceDrain
