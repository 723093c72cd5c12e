#pragma once
// A service's drain before its stop: behind a balancer a node told to stop
// (SIGTERM) first fails the balancer's health check and takes no new
// session (NodeReadiness), lets the commands its sessions are serving (the
// transfers under way) finish, for at most the network settings'
// drain-seconds, and then stops as ever (every session left, idle or still
// transferring at the deadline, is cut as a stop cuts it).
//
// Records: 2000110 when it begins, 2000111 when every command has finished,
// 3000110 when the time is over first, 3000111 when another stop signal
// ends it at once.
#include <functional>

class OrvaFtpServer;

namespace ServiceDrain {

// The server's sessions serving a command now.
int runningCommands(OrvaFtpServer& server);

// Returns once no session serves a command, the seconds have passed, or
// stopNow (which waits at most the milliseconds it is given for another
// stop signal) returns true.
void drain(OrvaFtpServer& server, int seconds, const std::function<bool(int milliseconds)>& stopNow);

}  // namespace ServiceDrain
