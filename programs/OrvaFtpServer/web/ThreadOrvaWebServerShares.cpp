// Share links on the web server's session: a share's own checks (there,
// not expired, from an allowed address, its password given, not used up),
// then a login as the share's account exactly as the account's own session
// logs in, but by the share (its password is not asked): the account's
// state, expiry, addresses and session limit, its policy, quota, records
// and hooks. The session's storage is the shared folder found beneath the
// home's descriptor (ShareStorage), so nothing above the shared folder is
// reached. And the account's own routes of the web client: its shares.
#include <win32/codepage.h>

#include <ctime>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ThreadOrvaWebServer.h"
#include "../login/ShareOwner.h"
#include "../records/DataLock.h"
#include "../records/SettingChecks.h"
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

std::string error(const char* what)
{
    return nlohmann::json{{"error", what}}.dump();
}

// A list of address prefixes, comma separated, each one the accounts'
// allowFrom takes.
bool isPrefixList(const std::string& text)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!SettingChecks::isPrefix(item)) return false;
        start = comma + 1;
    }
    return true;
}

nlohmann::json shareJson(const Share& share)
{
    return {{"id", share.id},
            {"token", share.token},
            {"path", share.path},
            {"kind", Share::kindName(share.kind)},
            {"folder", share.folder},
            {"created", share.created},
            {"expires", share.expires},
            {"limit", share.limit},
            {"uses", share.uses},
            {"addresses", share.addresses},
            {"password", !share.passwordHash.empty()}};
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

// --- the account's own shares, in the web client ----------------------------

bool ThreadOrvaWebServer::processClientApi(const std::string& method, const std::string& route,
                                           const std::string& body, int& code, std::string& json)
{
    // A share's own session never reaches its account's routes.
    if (!shareToken.empty()) return false;
    if (route.rfind("account/", 0) == 0) return clientAccount(method, route, body, code, json);
    if (route == "shares") {
        if (method == "GET") clientShares(code, json);
        else if (method == "POST") clientShareMade(body, code, json);
        else {
            code = MHD_HTTP_METHOD_NOT_ALLOWED;
            json = error("method");
        }
        return true;
    }
    if (route.rfind("shares/", 0) == 0) {
        if (method == "DELETE") clientShareRevoked(route.substr(7), code, json);
        else {
            code = MHD_HTTP_METHOD_NOT_ALLOWED;
            json = error("method");
        }
        return true;
    }
    return false;
}

void ThreadOrvaWebServer::clientShares(int& code, std::string& json)
{
    nlohmann::json shares = nlohmann::json::array();
    try {
        for (const Share& share : ShareSource::read(dataDir(), ProgramSource::storeSettings(), getUser()))
            shares.push_back(shareJson(share));
    } catch (const std::exception&) {
        code = MHD_HTTP_INTERNAL_SERVER_ERROR;
        json = error("read");
        return;
    }
    code = MHD_HTTP_OK;
    json = nlohmann::json{{"shares", shares}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ThreadOrvaWebServer::clientShareMade(const std::string& body, int& code, std::string& json)
{
    // An anonymous session (known as "anonymous|address") shares nothing.
    if (getUser().find('|') != std::string::npos) {
        code = MHD_HTTP_FORBIDDEN;
        json = error("anonymous");
        return;
    }
    code = MHD_HTTP_BAD_REQUEST;
    const nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (!asked.is_object() || !asked.contains("path") || !asked["path"].is_string()) {
        json = error("form");
        return;
    }
    Share share;
    share.kind = asked.value("kind", std::string("read")) == "drop" ? Share::Kind::DROP : Share::Kind::READ;
    const nlohmann::json expires = asked.value("expires", nlohmann::json(0));
    const nlohmann::json limit = asked.value("limit", nlohmann::json(0));
    const nlohmann::json password = asked.value("password", nlohmann::json(""));
    const nlohmann::json addresses = asked.value("addresses", nlohmann::json(""));
    if (!expires.is_number_integer() || !limit.is_number_integer() || !password.is_string() ||
        !addresses.is_string() || expires.get<std::int64_t>() < 0 || limit.get<std::int64_t>() < 0) {
        json = error("form");
        return;
    }
    share.expires = expires.get<std::int64_t>();
    share.limit = limit.get<std::int64_t>();
    share.addresses = addresses.get<std::string>();
    if (!isPrefixList(share.addresses)) {
        json = error("addresses");
        return;
    }
    // What the path names now, where it leads beneath the home, and
    // whether the account itself may do there what the share offers.
    orva3::storage::Storage& storage = *getStorage();
    const std::string path = asked["path"].get<std::string>();
    orva3::storage::Entry entry;
    orva3::storage::Fault fault = orva3::storage::Fault::NONE;
    share.path = storage.placeOf(path);
    if (share.path.empty() || !storage.stat(path, entry, orva3::storage::Storage::Facts::STATUS, fault)) {
        code = MHD_HTTP_NOT_FOUND;
        json = error("path");
        return;
    }
    share.folder = entry.folder;
    if ((share.kind == Share::Kind::DROP && !share.folder) || (!share.folder && share.path == "/")) {
        json = error("kind");
        return;
    }
    using orva3::session::SessionPolicy;
    const int operation = share.kind == Share::Kind::DROP ? SessionPolicy::OP_UPLOAD : SessionPolicy::OP_DOWNLOAD;
    if (!getPolicy().allows(operation, share.path)) {
        code = MHD_HTTP_FORBIDDEN;
        json = error("policy");
        return;
    }
    share.account = getUser();
    share.madeBy = "web:" + getUser();
    try {
        share = ShareSource::add(dataDir(), ProgramSource::storeSettings(), share, password.get<std::string>());
    } catch (const std::exception&) {
        code = MHD_HTTP_INTERNAL_SERVER_ERROR;
        json = error("write");
        return;
    }
    orva3::type::PairList values;
    values.add("SHARE", share.id);
    values.add("USER", share.account);
    values.add("PATH", shown(share.path));
    values.add("KIND", Share::kindName(share.kind));
    values.add("CALLER", share.madeBy);
    server.writeLog(2000721, values, "ThreadOrvaWebServer::clientShareMade", __LINE__);
    code = MHD_HTTP_CREATED;
    json = shareJson(share).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ThreadOrvaWebServer::clientShareRevoked(const std::string& id, int& code, std::string& json)
{
    std::optional<Share> removed;
    try {
        removed = ShareSource::revoke(dataDir(), ProgramSource::storeSettings(), id, getUser());
    } catch (const std::exception&) {
        code = MHD_HTTP_INTERNAL_SERVER_ERROR;
        json = error("write");
        return;
    }
    if (!removed) {
        code = MHD_HTTP_NOT_FOUND;
        json = error("share");
        return;
    }
    orva3::type::PairList values;
    values.add("SHARE", removed->id);
    values.add("USER", removed->account);
    values.add("CALLER", "web:" + getUser());
    server.writeLog(2000722, values, "ThreadOrvaWebServer::clientShareRevoked", __LINE__);
    code = MHD_HTTP_OK;
    json = nlohmann::json{{"revoked", removed->id}}.dump();
}
