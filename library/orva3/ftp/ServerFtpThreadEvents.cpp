// The events FTP emits of what a client's path commands did: the path as
// the storage places it, beneath the session's root, and where the storage
// keeps it (EventPaths, as every protocol's); and the pre-hooks an upload
// waits for.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"
#include "orva3/session/EventPaths.h"

namespace orva3::net {

using orva3::define::DefineFtp;

// Names the path only as placedEvent does; fileEvent goes on to EventPaths::place, which this one
// leaves out.
session::Event ServerFtpThread::transferEvent(session::EventKind kind, const std::string& request,
                                              const std::string& argument)
{
    std::string held;
    return placedEvent(kind, request, argument, storagePath(argument, held));
}

session::Event ServerFtpThread::fileEvent(session::EventKind kind, const std::string& request,
                                          const std::string& argument, const std::string& target)
{
    std::string held;
    const std::string& path = storagePath(argument, held);
    session::Event event = placedEvent(kind, request, argument, path);
    // The path above may refer to held while the target's is worked out, so each name needs a
    // buffer of its own that outlives the call.
    std::string heldTarget;
    // A RENAME with an empty target still counts as one: its target is placed and recorded as
    // given, not passed as null.
    const bool renamed = !target.empty() || kind == session::EventKind::RENAME;
    session::EventPaths::place(event, files_.storage(), path, renamed ? &storagePath(target, heldTarget) : nullptr);
    if (renamed) event.namedTarget = target;
    return event;
}

session::Event ServerFtpThread::placedEvent(session::EventKind kind, const std::string& request,
                                            const std::string& argument, const std::string& path)
{
    session::Event event;
    event.kind = kind;
    event.request = request;
    // Any type but ASCII counts as binary here.
    event.binary = transferType != DefineFtp::TYPE_ASCII;
    event.named = argument;
    event.path = files_.storage().placeOf(path);
    return event;
}

// False means the refusal is already recorded and answered with 550, so the caller must not reply
// again or start the transfer. With no gate on uploads it returns true before an event is built.
bool ServerFtpThread::uploadAllowed(const std::string& command, const std::string& argument)
{
    if (!session::Events::isGated(session::EventKind::UPLOAD)) return true;
    session::Event asked = fileEvent(session::EventKind::UPLOAD, command, argument);
    std::string reason;
    if (allowsEvent(asked, reason)) return true;
    // The event that was asked about is reused, so the refusal carries the same paths and request,
    // now with the reason.
    asked.kind = session::EventKind::REFUSED;
    asked.result = session::EventResult::REFUSED;
    asked.reason = reason;
    emitEvent(asked);
    closeDataSocket(false);
    reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return false;
}

}  // namespace orva3::net
