// The end of every transfer that began, finished or failed: the upload's
// or download's event, whose subscribers write its records (2000100, and
// 2000013, 2000014 or 2000017 for a complete one; EventRecords), its line
// in the transfer log when one is asked for (log.xml's transfer-log row)
// and its hooks.
#include "ThreadOrvaFtpServer.h"

#include "orva3/define/DefineFtp.h"
#include "orva3/session/EventPaths.h"

void ThreadOrvaFtpServer::processTransferEnded(std::string command, std::string argument, std::string realPath,
                                               std::int64_t byteCount, bool completed, std::uint64_t milliseconds)
{
    const bool download = command == orva3::define::DefineFtp::COMMAND_RETR;
    orva3::session::Event event = transferEvent(
        download ? orva3::session::EventKind::DOWNLOAD : orva3::session::EventKind::UPLOAD, command, argument);
    // The file the transfer used, in the storage's names (UTF-8): the
    // storage answers it from the place the event just asked of it.
    event.diskPath = orva3::session::EventPaths::diskPathOf(&getStorage(), realPath);
    event.result = completed ? orva3::session::EventResult::OK : orva3::session::EventResult::FAILED;
    event.bytes = byteCount;
    event.milliseconds = milliseconds;
    server.emitTransferEvent(event);
}
