// The events FTP emits of what a client's path commands did: the path as
// the storage places it, beneath the session's root, and the file as its
// administrator finds it on disk; and the pre-hooks an upload waits for.
#include "orva3/ftp/ServerFtpThread.h"

#include <win32/names.h>
#include <win32/path.h>

#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// The storage's location (the records' path form, UTF-8 names) as Linux
// names it; "" when it has none.
std::string linuxPathOf(const std::string& location)
{
    if (location.empty()) return {};
    win32::ScopedNameEncoding diskNames(win32::NameEncoding::Utf8);
    std::string linux;
    return win32::toLinuxPath(location, linux) ? linux : std::string();
}

}  // namespace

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
    event.diskPath = linuxPathOf(files.storage().location(path));
    if (!target.empty() || kind == session::EventKind::RENAME) {
        event.namedTarget = target;
        std::string heldTarget;
        event.target = files.storage().placeOf(storagePath(target, heldTarget));
    }
    return event;
}

session::Event ServerFtpThread::placedEvent(session::EventKind kind, const std::string& request,
                                            const std::string& argument, const std::string& path)
{
    session::Event event;
    event.kind = kind;
    event.request = request;
    event.binary = transferType != DefineFtp::TYPE_ASCII;
    event.named = argument;
    event.path = files.storage().placeOf(path);
    return event;
}

bool ServerFtpThread::uploadAllowed(const std::string& command, const std::string& argument)
{
    if (!session::Events::isGated(session::EventKind::UPLOAD)) return true;
    session::Event asked = fileEvent(session::EventKind::UPLOAD, command, argument);
    std::string reason;
    if (allowsEvent(asked, reason)) return true;
    asked.kind = session::EventKind::REFUSED;
    asked.result = session::EventResult::REFUSED;
    asked.reason = reason;
    emitEvent(asked);
    closeDataSocket(false);
    reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return false;
}

}  // namespace orva3::net
