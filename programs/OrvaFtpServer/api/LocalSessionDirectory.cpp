#include "../core/OrvaFtpServer.h"
#include "../core/ProgramGlobals.h"
#include "../core/SessionSnapshots.h"
#include "SessionDirectory.h"

void LocalSessionDirectory::list(DataSessionList& sessions)
{
    SessionSnapshots::take(ftpServer, sessions);
}

void LocalSessionDirectory::end(Match match, const std::string& value, const std::string& reason,
                                DataSessionList& ended)
{
    ended.clear();
    if (ftpServer == nullptr) return;
    const SessionSnapshots::Match how = match == Match::ID        ? SessionSnapshots::Match::THREAD_ID
                                        : match == Match::ACCOUNT ? SessionSnapshots::Match::ACCOUNT
                                                                  : SessionSnapshots::Match::ADDRESS;
    SessionSnapshots::endMatching(*ftpServer, how, value, reason, ended);
}
