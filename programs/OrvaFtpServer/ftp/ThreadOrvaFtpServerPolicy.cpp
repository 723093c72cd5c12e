// The records of what the account's policy refuses (its operations and
// folder rules, its quota), each also a refused event (ServerSession); the
// policy itself comes from the login (AccountLogin).
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

orva3::session::Event ThreadOrvaFtpServer::refusedEvent(const std::string& command, const std::string& argument)
{
    return fileEvent(orva3::session::EventKind::REFUSED, command, argument);
}

void ThreadOrvaFtpServer::processPolicyRefused(std::string command, std::string argument, int operation,
                                               std::string path)
{
    // Where the path leads below the home, in the records' text (the
    // client's own text when the disk's name has no Shift_JIS form).
    std::string systemPath;
    const std::string shownPath = win32::cp932::fromUtf8Reversible(path, systemPath) ? systemPath : shown(argument);
    server.policyRefused(command, operation, shownPath, refusedEvent(command, argument));
}

void ThreadOrvaFtpServer::processQuotaReached(std::string command, std::string argument, std::int64_t keptBytes,
                                              bool filesFull)
{
    server.quotaReached(command, shown(argument), keptBytes, filesFull, getPolicy(), refusedEvent(command, argument));
}

void ThreadOrvaFtpServer::processStoreUnavailable(std::string command, std::string argument, std::int64_t keptBytes)
{
    server.storeUnavailable(command, shown(argument), keptBytes, refusedEvent(command, argument));
}
