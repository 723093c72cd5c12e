#include "AccountRevocation.h"

#include <win32/names.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "../records/AccountGroups.h"
#include "../records/DataLock.h"
#include "../storage/AccountStorage.h"
#include "AccountAdmission.h"
#include "DirectoryAccount.h"
#include "DirectoryAnswers.h"
#include "EffectiveAccount.h"
#include "LiveSessions.h"
#include "ProgramGlobals.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"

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
    // at its login, through the groups the directory last gave the user
    // (DirectoryAnswers); one the directory no longer finds is gone.
    std::string defaultName;
    if (found.getId() < 0) {
        const std::optional<DirectoryAnswers::Answer> answer = DirectoryAnswers::global().answerOf(account);
        if (answer && answer->found == DirectoryAnswers::Found::GONE) {
            found.setId(-1);
            return found;
        }
        if (DirectoryAccount::make(account, found, defaultName)) {
            std::vector<std::string> names = answer ? answer->groups : std::vector<std::string>();
            for (const std::string& name : AccountGroups::namesOf(found)) names.push_back(name);
            found = EffectiveAccount::through(found, names).account;
            if (found.getName() != account) found.setId(-1);
            return found;
        }
    }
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
    if (!session.amended && (session.home.kind == orva3::storage::StorageLocation::Kind::NONE ||
                             AccountStorage::locationOf(found, rootDir) != session.home))
        return REASON_HOME;
    // The conditions of a login, as the login meets them (AccountLogin).
    const AccountLimits& limits = found.getLimits();
    if (!session.amended && !AccountProtocols::allows(limits.protocols, session.protocol, session.tls))
        return REASON_PROTOCOL;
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

namespace {

// The names of the directory users with a live session, each once.
std::vector<std::string> directoryUsersOf(LiveSessions& server)
{
    std::vector<std::string> names;
    LiveSessions::View sessions = server.getSessions();
    for (orva3::session::Session* session : sessions) {
        if (!session->isLoggedIn()) continue;
        const orva3::session::ResolvedAccount account = session->getResolvedAccount();
        if (!account.isDirectoryUser()) continue;
        if (std::find(names.begin(), names.end(), account.name) == names.end()) names.push_back(account.name);
    }
    return names;
}

// A live directory user's groups the directory changed (2000762), once per
// change of the name's.
void recordGroupsChanged(const std::string& name, const std::vector<std::string>& groups)
{
    if (!orva3::log::Logger::isEnabled(2000762)) return;
    std::string text;
    for (const std::string& group : groups) text += (text.empty() ? "" : ",") + group;
    orva3::type::PairList values;
    values.add("USER", name);
    values.add("GROUPS", orva3::convert::CodecShownText::fromUtf8(text));
    orva3::log::Logger::output(2000762, values, "AccountRevocation", "AccountRevocation::recheckDirectoryUsers",
                               __LINE__);
}

}  // namespace

int AccountRevocation::recheckDirectoryUsers(LiveSessions& server, long long maxAgeSeconds)
{
    // Asked outside the list's lock: a slow directory never holds back a
    // new connection. One look-up per name, however many its sessions.
    DirectoryAnswers::global().refresh(directoryUsersOf(server), maxAgeSeconds);
    int ended = 0;
    std::vector<std::string> told;
    LiveSessions::View sessions = server.getSessions();
    for (orva3::session::Session* session : sessions) {
        if (!session->isLoggedIn()) continue;
        const orva3::session::ResolvedAccount account = session->getResolvedAccount();
        if (!account.isDirectoryUser()) continue;
        const orva3::session::Session::Activity activity = session->getActivity();
        const char* reason = reasonFor({account.name, account.location, session->getIpAddress(), activity.tls,
                                        protocolOf(session->getProtocol()), account.amended});
        if (reason != nullptr) {
            if (session->endWithReason(reason)) ++ended;
            continue;
        }
        // Its groups are the source's for this login.
        if (account.amended) continue;
        // Other groups: the session takes their policy at its next request.
        const std::optional<DirectoryAnswers::Answer> answer = DirectoryAnswers::global().answerOf(account.name);
        if (!answer || answer->groups == account.groups) continue;
        if (std::find(told.begin(), told.end(), account.name) == told.end()) {
            recordGroupsChanged(account.name, answer->groups);
            told.push_back(account.name);
        }
        session->noteAccountEdited();
    }
    return ended;
}

int AccountRevocation::endRevokedSessions(LiveSessions& server)
{
    // What the directory says of its users now, asked at every edit.
    DirectoryAnswers::global().refresh(directoryUsersOf(server), 0);
    int ended = 0;
    LiveSessions::View sessions = server.getSessions();
    for (orva3::session::Session* session : sessions) {
        if (!session->isLoggedIn()) continue;
        // Judged by the account its login resolved.
        const orva3::session::ResolvedAccount account = session->getResolvedAccount();
        // An external source's user is none of the lists': its source
        // judged it at its login and judges it at its next.
        if (account.name.empty() || account.source == orva3::session::ResolvedAccount::Source::EXTERNAL) continue;
        const char* reason = reasonFor({account.name, account.location, session->getIpAddress(),
                                        session->getActivity().tls, protocolOf(session->getProtocol()),
                                        account.amended});
        if (reason == nullptr) {
            // What else the edit changed (its rights, quota, speeds) the
            // session takes at its next request; an amended login keeps
            // what the source made of it until its next.
            if (!account.amended) session->noteAccountEdited();
        } else if (session->endWithReason(reason)) {
            ++ended;
        }
    }
    return ended;
}
