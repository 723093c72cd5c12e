// Share links on the web server's session: a share's own checks (there,
// not expired, from an allowed address, its password given, not used up),
// then a login as the share's account exactly as the account's own session
// logs in, but by the share (its password is not asked): the account's
// state, expiry, addresses and session limit, its policy, quota, records
// and hooks. The session's storage is the shared folder found beneath the
// home's descriptor (ShareStorage), so nothing above the shared folder is
// reached. The account's own routes of the web client are the API's
// (AccountHolder.h): the session hands them its login's account.
#include <win32/codepage.h>

#include <ctime>
#include <optional>
#include <stdexcept>

#include "AccountHolder.h"
#include "ThreadOrvaWebServer.h"
#include "../login/ShareOwner.h"
#include "../records/DataLock.h"
#include "../records/ShareList.h"
#include "../services/ProgramSource.h"
#include "../source/ShareSource.h"
#include "../store/StoreError.h"
#include "../services/AccountAdmission.h"
#include "../services/ProgramGlobals.h"
#include "../storage/AccountStorage.h"
#include "../storage/ShareStorage.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/type/PairList.h"

namespace {

std::string dataDir()
{
    DataLock::Guard guard(DataLock::get());
    return dataConfig.getDataDir();
}

std::string rootDir()
{
    DataLock::Guard guard(DataLock::get());
    return dataConfig.getRootDir();
}

// The last name of a path below the home ("/docs/a.txt": "a.txt"; "/": "").
std::string lastName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder that holds a path's last name, without its leading "/"
// ("/docs/a.txt": "docs"; "/a.txt": "").
std::string holderBelow(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(1, slash - 1);
}

}  // namespace

void ThreadOrvaWebServer::shareRefused(const std::string& share, const char* reason)
{
    orva3::type::PairList values;
    values.add("SHARE", share);
    values.add("REASON", reason);
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", std::to_string(getPort()));
    server.writeLog(3000720, values, "ThreadOrvaWebServer::shareRefused", __LINE__);
}

ThreadOrvaWebServer::ShareAnswer ThreadOrvaWebServer::openShare(const std::string& token, bool unlocked,
                                                                ShareView& view)
{
    std::optional<Share> share;
    try {
        share = ShareSource::findByToken(dataDir(), ProgramSource::storeSettings(), token);
    } catch (const StoreError&) {
        // The site's links out of reach: refused for now, not gone.
        shareRefused("-", "unavailable");
        return ShareAnswer::ENDS;
    } catch (const std::exception&) {
        share.reset();
    }
    // The token itself is never recorded: it is the share's key.
    if (!share) {
        shareRefused("-", "unknown");
        return ShareAnswer::GONE;
    }
    if (share->expiredAt(static_cast<std::int64_t>(std::time(nullptr)))) {
        shareRefused(share->id, "expired");
        return ShareAnswer::EXPIRED;
    }
    if (!AccountAdmission::isAllowedFrom(getIpAddress(), share->addresses)) {
        shareRefused(share->id, "address");
        return ShareAnswer::REFUSED;
    }
    view.kind = share->kind == Share::Kind::DROP ? ShareView::Kind::DROP
                : share->folder                  ? ShareView::Kind::FOLDER
                                                 : ShareView::Kind::FILE;
    view.name = lastName(share->path);
    if (!share->passwordHash.empty() && !unlocked) {
        view.locked = true;
        return ShareAnswer::LOCKED;
    }
    if (share->usedUp()) {
        shareRefused(share->id, "limit");
        return ShareAnswer::USED_UP;
    }
    // The link's account: the server's own, or a directory user the
    // directory finds now. A directory that does not answer refuses the
    // use for now, never as gone.
    DataAccount account;
    if (ShareOwner::find(share->account, account) == ShareOwner::Found::UNAVAILABLE) {
        shareRefused(share->id, "unavailable");
        return ShareAnswer::ENDS;
    }
    // The shared folder (a file's: the folder that holds it), found
    // beneath the home's descriptor before anyone logs in.
    const std::string below = share->folder ? share->path.substr(1) : holderBelow(share->path);
    std::unique_ptr<orva3::storage::Storage> shared;
    if (account.getId() != -1) shared = AccountStorage::openBelowHome(account, rootDir(), below);
    orva3::storage::Entry entry;
    orva3::storage::Fault fault = orva3::storage::Fault::NONE;
    const bool there = shared != nullptr && (share->folder || (shared->stat("/" + view.name, entry,
                                                                              orva3::storage::Storage::Facts::STATUS,
                                                                              fault) &&
                                                                !entry.folder));
    if (!there) {
        shareRefused(share->id, account.getId() == -1 ? "account" : "path");
        return ShareAnswer::GONE;
    }

    AccountLogin::Request request;
    request.user = share->account;
    request.byShare = true;
    request.tls = true;
    request.protocol = AccountProtocols::Protocol::WEB;
    setUser(request.user);
    AccountLogin::Outcome outcome = server.logIn(request);
    switch (outcome.result) {
    case AccountLogin::Result::BANNED:
    case AccountLogin::Result::SESSION_LIMIT:
        return ShareAnswer::ENDS;
    case AccountLogin::Result::REFUSED:
    case AccountLogin::Result::HOME_MISSING:
    case AccountLogin::Result::NOT_ADMITTED:
    case AccountLogin::Result::CODE_NEEDED:
    case AccountLogin::Result::STEP_NEEDED:
    case AccountLogin::Result::PROTOCOL_REFUSED:
        shareRefused(share->id, "account");
        return ShareAnswer::GONE;
    // The directory or the account's store not answering: refused for now.
    case AccountLogin::Result::UNAVAILABLE:
    case AccountLogin::Result::STORAGE_AWAY:
        shareRefused(share->id, "unavailable");
        return ShareAnswer::ENDS;
    case AccountLogin::Result::ACCEPTED:
        break;
    }
    // Paths are the share's from its root: the account's login folder is
    // not entered.
    outcome.account.setLoginDir(std::string());
    server.takeLogin(outcome);
    auto storage = std::make_unique<ShareStorage>(std::move(outcome.storage), std::move(shared), "/" + below);
    server.enter(outcome, *storage, request);
    orva3::type::PairList values;
    values.add("SHARE", share->id);
    values.add("USER", share->account);
    values.add("PATH", shown(share->path));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", std::to_string(getPort()));
    server.writeLog(2000720, values, "ThreadOrvaWebServer::openShare", __LINE__);
    shareToken = token;
    shareId = share->id;
    beginSession(std::move(storage), outcome.resolved.policy, outcome.account.getName());
    return ShareAnswer::OPEN;
}

bool ThreadOrvaWebServer::unlockShare(const std::string& token, const std::string& password)
{
    std::optional<Share> share;
    try {
        share = ShareSource::findByToken(dataDir(), ProgramSource::storeSettings(), token);
    } catch (const std::exception&) {
        share.reset();
    }
    if (share && ShareList::passwordHolds(*share, password)) return true;
    // A wrong password is a guess, scored as a wrong login's.
    shareRefused(share ? share->id : std::string("-"), "password");
    server.offend(Offence::FAILED_LOGIN);
    return false;
}

bool ThreadOrvaWebServer::takeShareUse()
{
    ShareList::Use use = ShareList::Use::GONE;
    try {
        use = ShareSource::take(dataDir(), ProgramSource::storeSettings(), shareToken);
    } catch (const StoreError&) {
        shareRefused(shareId, "unavailable");
        return false;
    } catch (const std::exception&) {
        use = ShareList::Use::GONE;
    }
    if (use == ShareList::Use::TAKEN) return true;
    shareRefused(shareId, use == ShareList::Use::USED_UP ? "limit" : "unknown");
    return false;
}

// --- the account's own routes, the API's ---------------------------------------

bool ThreadOrvaWebServer::processClientApi(const std::string& method, const std::string& route,
                                           const std::string& body, int& code, std::string& json)
{
    // A share's own session never reaches its account's routes.
    if (!shareToken.empty()) return false;
    std::string path;
    if (route.rfind("holders/", 0) == 0) {
        path = "/" + route;
    } else if (route.rfind("account/", 0) == 0 || route == "shares" || route.rfind("shares/", 0) == 0) {
        std::string name;
        if (!win32::cp932::toUtf8(getUser(), name)) name = shown(getUser());
        path = "/holders/" + name + "/" + (route.rfind("account/", 0) == 0 ? route.substr(8) : route);
    } else {
        return false;
    }
    AccountHolder holder;
    holder.name = getUser();
    holder.fromDirectory = fromDirectory;
    // An anonymous session is known as "anonymous|address".
    holder.anonymous = getUser().find('|') != std::string::npos;
    holder.cookie = getClientCookie();
    holder.client = {getIpAddress(), getPort(), listenerName()};
    holder.party = &server;
    holder.storage = getStorage();
    holder.policy = &getPolicy();
    const AccountHolderApi::Answer answered = AccountHolderApi::answer(method, path, body, holder);
    code = answered.status;
    json = answered.json;
    return true;
}
