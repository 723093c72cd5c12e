/*
 * Builds the refused event of a connection turned away before login, either bare for a session to
 * complete or, at the accept, completed from the socket, counted in the metrics and emitted.
 */
#include "ConnectionRefusals.h"

#include <win32/names.h>

#include "../metrics/FtpMetrics.h"
#include "orva3/net/SocketTcp.h"
#include "orva3/session/Events.h"

const char* const ConnectionRefusals::REQUEST = "CONNECT";

// Protocol, listener, address and port are left for the caller to set before it emits.
orva3::session::Event ConnectionRefusals::event(const std::string& cause)
{
    orva3::session::Event made;
    made.kind = orva3::session::EventKind::REFUSED;
    made.result = orva3::session::EventResult::REFUSED;
    made.request = REQUEST;
    made.reason = cause;
    return made;
}

void ConnectionRefusals::atAccept(const std::string& protocol, const std::string& listener, const std::string& cause,
                                  const orva3::net::SocketTcp& connection)
{
    FtpMetrics::refused(listener, cause);
    orva3::session::Event refused = event(cause);
    refused.protocol = protocol;
    refused.listener = listener;
    refused.address = connection.getPeerAddress();
    refused.port = connection.getPeerPort();
    // A subscriber that writes (a full hook queue's record) writes the
    // system's files, as a session's emit does.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::session::Events::emit(refused);
}
