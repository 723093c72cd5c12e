#include "AccountRevocation.h"

#include <win32/names.h>

#include "../records/DataLock.h"
#include "../storage/AccountStorage.h"
#include "AccountAdmission.h"
#include "DirectoryAccount.h"
#include "EffectiveAccount.h"
#include "LiveSessions.h"
#include "ProgramGlobals.h"

const char* const AccountRevocation::REASON_REMOVED = "アカウントが削除されました";
const char* const AccountRevocation::REASON_DISABLED = "アカウントが無効にされました";
const char* const AccountRevocation::REASON_HOME = "ホームディレクトリが変更されました";
const char* const AccountRevocation::REASON_EXPIRED = "アカウントの有効期限が過ぎました";
const char* const AccountRevocation::REASON_ADDRESS = "接続元アドレスがアカウントに許可されていません";
const char* const AccountRevocation::REASON_TLS = "アカウントにTLSが必要です";
const char* const AccountRevocation::REASON_PROTOCOL = "このプロトコルはアカウントに許可されていません";

namespace {
constexpr int STATUS_ENABLED = 1;
}  // namespace

DataAccount AccountRevocation::accountOf(const std::string& account, std::string* rootDir)
{
    // The accounts are the system's texts, as at login.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    DataAccount found;
    {
        DataLock::Guard guard(DataLock::get());
        found = dataAccountList.findByName(account);
        if (rootDir != nullptr) *rootDir = dataConfig.getRootDir();
    }
    // A directory user's account is the default account made its own, as
    // at its login: it goes on while that holds (what the directory says
    // of the user is asked again at the next login).
    std::string defaultName;
    if (found.getId() < 0) DirectoryAccount::make(account, found, defaultName);
    // Its home and limits as its groups make them, as at login.
    found = EffectiveAccount::of(found);
    if (found.getName() != account) found.setId(-1);
    return found;
}

const char* AccountRevocation::reasonFor(const Session& session)
{
    std::string rootDir;
    const DataAccount found = accountOf(session.account, &rootDir);
    // The home's path is the system's text, as at login.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    if (found.getId() < 0) return REASON_REMOVED;
    if (found.getStatus() != STATUS_ENABLED) return REASON_DISABLED;
    // Where the account's files are now, made as its login made them: a
    // location of another kind, store or place is another home.
    if (session.home.kind == orva3::storage::StorageLocation::Kind::NONE ||
        AccountStorage::locationOf(found, rootDir) != session.home)
        return REASON_HOME;
    // The conditions of a login, as the login meets them (AccountLogin).
    const AccountLimits& limits = found.getLimits();
    if (!AccountProtocols::allows(limits.protocols, session.protocol, session.tls)) return REASON_PROTOCOL;
    if (AccountAdmission::hasExpired(limits.expires, AccountAdmission::today())) return REASON_EXPIRED;
    if (!AccountAdmission::isAllowedFrom(session.address, limits.allowFrom)) return REASON_ADDRESS;
    if (limits.requireTls && !session.tls) return REASON_TLS;
    return nullptr;
}

AccountProtocols::Protocol AccountRevocation::protocolOf(const std::string& sessionProtocol)
{
    if (sessionProtocol == "sftp") return AccountProtocols::Protocol::SFTP;
    if (sessionProtocol == "webdav") return AccountProtocols::Protocol::WEB;
    return AccountProtocols::Protocol::FTP;
}

int AccountRevocation::endRevokedSessions(LiveSessions& server)
{
    int ended = 0;
    LiveSessions::View sessions = server.getSessions();
    for (orva3::session::Session* session : sessions) {
        if (!session->isLoggedIn()) continue;
        const orva3::session::Session::Activity activity = session->getActivity();
        if (activity.account.empty()) continue;
        const char* reason = reasonFor({activity.account, activity.location, session->getIpAddress(), activity.tls,
                                        protocolOf(session->getProtocol())});
        if (reason == nullptr) {
            // What else the edit changed (its rights, quota, speeds) the
            // session takes at its next request.
            session->noteAccountEdited();
        } else if (session->endWithReason(reason)) {
            ++ended;
        }
    }
    return ended;
}
