// What SFTP requests did, as the events FTP's commands make: a transfer's
// end (upload or download, named by the FTP command it is - RETR, STOR,
// APPE - so that the transfer log and tools that count one count both), a
// change (delete, mkdir, rmdir, rename), a refusal (the policy's, the
// quota's, a pre-hook's). Their subscribers write the records
// (EventRecords), the transfer log and the hooks, once each; the upload's
// pre-hooks are asked before an OPEN writes anything.
#include "ThreadOrvaSftpServer.h"

#include "../session/FileEvents.h"
#include "orva3/session/EventPaths.h"
#include "orva3/session/SessionPolicy.h"

using orva3::session::Event;
using orva3::session::EventKind;
using orva3::session::EventResult;
using orva3::sftp::SftpRequest;

namespace {

const char* commandOf(const ThreadOrvaSftpServer::Transfer& transfer)
{
    if (transfer.direction == ThreadOrvaSftpServer::Direction::DOWNLOAD) return "RETR";
    return transfer.operation == orva3::session::SessionPolicy::OP_APPEND ? "APPE" : "STOR";
}

EventKind kindOfChange(const SftpRequest& request, const std::string& target)
{
    if (!target.empty()) return EventKind::RENAME;
    if (request.path == SftpRequest::PathUse::MAKES_FOLDER) return EventKind::MKDIR;
    if (request.path == SftpRequest::PathUse::REMOVES_FOLDER) return EventKind::RMDIR;
    return EventKind::DELETE;
}

}  // namespace

Event ThreadOrvaSftpServer::fileEvent(EventKind kind, const std::string& request, const std::string& path,
                                      const std::string& target) const
{
    return FileEvents::of(kind, request, path, target, getStorage());
}

void ThreadOrvaSftpServer::processTransferEnded(const Transfer& transfer)
{
    Event event;
    event.kind = transfer.direction == Direction::DOWNLOAD ? EventKind::DOWNLOAD : EventKind::UPLOAD;
    event.result = transfer.completed ? EventResult::OK : EventResult::FAILED;
    event.request = commandOf(transfer);
    event.named = transfer.path;
    event.path = transfer.place;
    event.diskPath = orva3::session::EventPaths::diskPathOf(getStorage(), transfer.location);
    event.bytes = transfer.bytes;
    event.milliseconds = transfer.milliseconds;
    server.transferEnded(event, transfer.fault, transfer.error);
}

void ThreadOrvaSftpServer::processChanged(const SftpRequest& request, const std::string& path,
                                          const std::string& target)
{
    Event event = fileEvent(kindOfChange(request, target), request.name, path, target);
    server.emit(event);
}

bool ThreadOrvaSftpServer::processUploadAsked(const SftpRequest&, const std::string& path, int operation)
{
    if (!orva3::session::Events::isGated(EventKind::UPLOAD)) return true;
    const char* command = operation == orva3::session::SessionPolicy::OP_APPEND ? "APPE" : "STOR";
    Event asked = fileEvent(EventKind::UPLOAD, command, path);
    std::string reason;
    if (server.allows(asked, reason)) return true;
    server.emitRefused(fileEvent(EventKind::REFUSED, command, path), reason);
    return false;
}
