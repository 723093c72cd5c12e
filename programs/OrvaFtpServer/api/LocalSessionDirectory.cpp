/*
 * Lists and ends the sessions of the FTP server in this process by handing the work to
 * SessionSnapshots, with an empty Shortfall returned on every path.
 */
#include "../server/OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "../services/SessionSnapshots.h"
#include "SessionDirectory.h"

SessionDirectory::Shortfall LocalSessionDirectory::list(DataSessionList& sessions)
{
    SessionSnapshots::take(ftpServer, sessions);
    return {};
}

SessionDirectory::Shortfall LocalSessionDirectory::end(Match match, const std::string& value, const std::string&,
                                                       const std::string& reason, DataSessionList& ended)
{
    // Cleared first, so that the list is empty when there is no server.
    ended.clear();
    if (ftpServer == nullptr) return {};
    // Whatever is neither ID nor ACCOUNT is matched as an address.
    const SessionSnapshots::Match how = match == Match::ID        ? SessionSnapshots::Match::THREAD_ID
                                        : match == Match::ACCOUNT ? SessionSnapshots::Match::ACCOUNT
                                                                  : SessionSnapshots::Match::ADDRESS;
    SessionSnapshots::endMatching(*ftpServer, how, value, reason, ended);
    return {};
}
