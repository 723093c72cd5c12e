// An account's own share links, as the account itself lists, makes and
// revokes them (ApiHolder.h):
//  GET    /holders/{name}/shares        its links
//  POST   /holders/{name}/shares        {"path", "kind", "expires", "limit",
//                                       "password", "addresses"}: a new one
//  DELETE /holders/{name}/shares/{id}   its link revoked
// A new link's path is found in the home the login resolved, and the
// account itself must be allowed there what the link offers (a download,
// or an upload for a drop box). Each change is recorded (2000721, 2000722)
// with the account as who asked.
#include <stdexcept>

#include "../records/DataLock.h"
#include "../records/SettingChecks.h"
#include "../records/ShareList.h"
#include "../services/ProgramGlobals.h"
#include "../services/ProgramSource.h"
#include "../source/ShareSource.h"
#include "ApiHolder.h"
#include "ApiRouteTable.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/type/PairList.h"

namespace {

using ApiHolder::answer;
using ApiHolder::errorWord;

std::string dataDir()
{
    DataLock::Guard guard(DataLock::get());
    return dataConfig.getDataDir();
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

ApiResponse listShares(const ApiRequest&, const AccountHolder& holder)
{
    nlohmann::json shares = nlohmann::json::array();
    try {
        for (const Share& share : ShareSource::read(dataDir(), ProgramSource::storeSettings(), holder.name))
            shares.push_back(shareJson(share));
    } catch (const std::exception&) {
        return errorWord(500, "read");
    }
    return answer(200, {{"shares", shares}});
}

ApiResponse makeShare(const ApiRequest& request, const AccountHolder& holder)
{
    if (holder.anonymous) return errorWord(403, "anonymous");
    const nlohmann::json asked = nlohmann::json::parse(request.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("path") || !asked["path"].is_string()) return errorWord(400, "form");
    Share share;
    share.kind = asked.value("kind", std::string("read")) == "drop" ? Share::Kind::DROP : Share::Kind::READ;
    const nlohmann::json expires = asked.value("expires", nlohmann::json(0));
    const nlohmann::json limit = asked.value("limit", nlohmann::json(0));
    const nlohmann::json password = asked.value("password", nlohmann::json(""));
    const nlohmann::json addresses = asked.value("addresses", nlohmann::json(""));
    if (!expires.is_number_integer() || !limit.is_number_integer() || !password.is_string() ||
        !addresses.is_string() || expires.get<std::int64_t>() < 0 || limit.get<std::int64_t>() < 0)
        return errorWord(400, "form");
    share.expires = expires.get<std::int64_t>();
    share.limit = limit.get<std::int64_t>();
    share.addresses = addresses.get<std::string>();
    if (!isPrefixList(share.addresses)) return errorWord(400, "addresses");
    // What the path names now, where it leads beneath the home, and
    // whether the account itself may do there what the share offers.
    orva3::storage::Storage& storage = *holder.storage;
    const std::string path = asked["path"].get<std::string>();
    orva3::storage::Entry entry;
    orva3::storage::Fault fault = orva3::storage::Fault::NONE;
    share.path = storage.placeOf(path);
    if (share.path.empty() || !storage.stat(path, entry, orva3::storage::Storage::Facts::STATUS, fault))
        return errorWord(404, "path");
    share.folder = entry.folder;
    if ((share.kind == Share::Kind::DROP && !share.folder) || (!share.folder && share.path == "/"))
        return errorWord(400, "kind");
    using orva3::session::SessionPolicy;
    const int operation = share.kind == Share::Kind::DROP ? SessionPolicy::OP_UPLOAD : SessionPolicy::OP_DOWNLOAD;
    if (!holder.policy->allows(operation, share.path)) return errorWord(403, "policy");
    share.account = holder.name;
    share.madeBy = "web:" + holder.name;
    try {
        share = ShareSource::add(dataDir(), ProgramSource::storeSettings(), share, password.get<std::string>());
    } catch (const std::exception&) {
        return errorWord(500, "write");
    }
    orva3::type::PairList values;
    values.add("SHARE", share.id);
    values.add("USER", share.account);
    values.add("PATH", holder.party->shownText(share.path));
    values.add("KIND", Share::kindName(share.kind));
    values.add("CALLER", share.madeBy);
    holder.party->record(2000721, values, "ApiHolderShareRoutes::makeShare", __LINE__);
    return answer(201, shareJson(share));
}

ApiResponse revokeShare(const ApiRequest& request, const AccountHolder& holder)
{
    std::optional<Share> removed;
    try {
        removed = ShareSource::revoke(dataDir(), ProgramSource::storeSettings(), request.parameters.at(1),
                                      holder.name);
    } catch (const std::exception&) {
        return errorWord(500, "write");
    }
    if (!removed) return errorWord(404, "share");
    orva3::type::PairList values;
    values.add("SHARE", removed->id);
    values.add("USER", removed->account);
    values.add("CALLER", "web:" + holder.name);
    holder.party->record(2000722, values, "ApiHolderShareRoutes::revokeShare", __LINE__);
    return answer(200, {{"revoked", removed->id}});
}

}  // namespace

void addHolderShareRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/holders/{}/shares", ApiHolder::own(listShares)});
    routes.add({"POST", "/holders/{}/shares", ApiHolder::own(makeShare)});
    routes.add({"DELETE", "/holders/{}/shares/{}", ApiHolder::own(revokeShare)});
}
