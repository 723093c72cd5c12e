/*
 * Compares the logged-in sessions with the account records as they stand now and ends those that
 * no longer fit. The sweep takes a reason for each session from the records, and a null reason
 * leaves that session running. Nothing here compares old records with new ones, so the records
 * must already hold their new values when the sweep starts.
 */
#include "AccountRevocation.h"

#include <win32/names.h>

#include "../records/DataLock.h"
#include "OrvaFtpServer.h"
#include "ProgramGlobals.h"
#include "ThreadOrvaFtpServer.h"

const char* const AccountRevocation::REASON_REMOVED = "アカウントが削除されました";
const char* const AccountRevocation::REASON_DISABLED = "アカウントが無効にされました";
const char* const AccountRevocation::REASON_HOME = "ホームディレクトリが変更されました";

namespace {
constexpr int STATUS_ENABLED = 1;
}  // namespace

const char* AccountRevocation::reasonFor(const std::string& account, const std::string& home)
{
    // The accounts and the home's path are the system's texts, as at login.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    DataAccount found;
    std::string rootDir;
    {
        // Copies are taken so that the account and root belong to one state of the records and the
        // path is built without the lock.
        DataLock::Guard guard(DataLock::get());
        found = dataAccountList.findByName(account);
        rootDir = dataConfig.getRootDir();
    }
    // The name is compared again: a record found under a different spelling counts as removed.
    if (found.getId() < 0 || found.getName() != account) return REASON_REMOVED;
    if (found.getStatus() != STATUS_ENABLED) return REASON_DISABLED;
    std::string homeText;
    if (ThreadOrvaFtpServer::makeHomePath(rootDir, found.getUserDir(), found.getName(), homeText) != home)
        return REASON_HOME;
    return nullptr;
}

int AccountRevocation::endRevokedSessions(OrvaFtpServer& server)
{
    int ended = 0;
    OrvaFtpServer::SessionsView sessions = server.getSessions();
    for (ThreadOrvaFtpServer* session : sessions) {
        if (!session->isLoggedIn()) continue;
        const ThreadOrvaFtpServer::Activity activity = session->getActivity();
        if (activity.account.empty()) continue;
        const char* reason = reasonFor(activity.account, activity.home);
        if (reason != nullptr && session->endWithReason(reason)) ++ended;
    }
    return ended;
}
