#pragma once
// The live sessions of the server as snapshots (DataSessionList), read in
// one short hold of the session view: the Sessions page and the admin API
// show the same list. Each snapshot's thread id finds its session again.
#include <string>

#include "../records/DataSessionList.h"

class LiveSessions;

namespace SessionSnapshots {

// Every running session but a balancer's health check, numbered 1, 2,
// 3... in accept order; an empty list without a server.
void take(LiveSessions* server, DataSessionList& list);

// Which sessions endMatching ends.
enum class Match { THREAD_ID, ACCOUNT, ADDRESS };

// Ends the running sessions that match (Session::endWithReason):
// by thread id (decimal text), by account name or by client address
// (Shift_JIS, exact). The snapshots of those ended go into ended.
void endMatching(LiveSessions& server, Match match, const std::string& value, const std::string& reason,
                 DataSessionList& ended);

}  // namespace SessionSnapshots
