#pragma once
// A connection refused before a login - its address banned (at the accept
// or once a balancer's header names it), a failure rule that drops it, the
// server's or the defender's per-address session limit, too many lines
// before a login - is counted in /metrics by listener and cause and is a
// "refused" event whose reason is that cause, so that hooks taking refused
// connections see each once. The request is "CONNECT", the path empty.
//
// The records of these refusals stay where they are decided, as they were
// (a banned address's connection has none: its ban has one); the event
// writes no record of its own.
//
// Threads: the accept thread (atAccept) and session threads.
#include <string>

#include "orva3/session/Event.h"

namespace orva3::net {
class SocketTcp;
}

namespace ConnectionRefusals {

extern const char* const REQUEST;  // "CONNECT"

// The refused event of a connection, for a session to fill in and emit.
orva3::session::Event event(const std::string& cause);
// A connection refused at the accept, before it has a session: counted
// under the listener, and its event emitted with the peer's address and
// port.
void atAccept(const std::string& protocol, const std::string& listener, const std::string& cause,
              const orva3::net::SocketTcp& connection);

}  // namespace ConnectionRefusals
