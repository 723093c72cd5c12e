// GET /shares (?account=NAME: that account's) and DELETE /shares/{token or
// id}: every account's share links, as orva-ftpd-admin's share list and
// share revoke and the console's Shares block show and revoke them. The
// list names each share by its id, never its token (the link's key); a
// revoke is recorded (2000722) with who asked, and the share stops at
// once: every use reads the links afresh (ShareSource.h).
#include <win32/codepage.h>

#include <optional>
#include <stdexcept>

#include "../records/DataLock.h"
#include "../records/ShareList.h"
#include "../services/ProgramSource.h"
#include "../source/ShareSource.h"
#include "../services/ProgramGlobals.h"
#include "ApiRouteTable.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

std::string dataDir()
{
    DataLock::Guard guard(DataLock::get());
    return dataConfig.getDataDir();
}

nlohmann::json shareJson(const Share& share)
{
    return {{"id", share.id},
            {"account", apiText(share.account)},
            {"path", share.path},
            {"kind", Share::kindName(share.kind)},
            {"folder", share.folder},
            {"created", share.created},
            {"expires", share.expires},
            {"limit", share.limit},
            {"uses", share.uses},
            {"addresses", share.addresses},
            {"password", !share.passwordHash.empty()},
            {"madeBy", apiText(share.madeBy)}};
}

ApiResponse listShares(const ApiRequest& request)
{
    std::string account;
    const auto asked = request.query.find("account");
    if (asked != request.query.end() && !win32::cp932::fromUtf8Reversible(asked->second, account))
        return ApiResponse::json(200, {{"shares", nlohmann::json::array()}});
    nlohmann::json shares = nlohmann::json::array();
    try {
        for (const Share& share : ShareSource::read(dataDir(), ProgramSource::storeSettings(), account))
            shares.push_back(shareJson(share));
    } catch (const std::exception& failure) {
        return ApiResponse::error(500, failure.what());
    }
    return ApiResponse::json(200, {{"shares", shares}});
}

ApiResponse revokeShare(const ApiRequest& request)
{
    const std::string& given = request.parameters.at(0);
    std::optional<Share> removed;
    try {
        removed = ShareSource::revoke(dataDir(), ProgramSource::storeSettings(), given);
    } catch (const std::exception& failure) {
        return ApiResponse::error(500, failure.what());
    }
    if (!removed) return ApiResponse::error(404, "no share of that token or id");
    orva3::type::PairList values;
    values.add("SHARE", removed->id);
    values.add("USER", removed->account);
    values.add("CALLER", orva3::convert::CodecShownText::fromUtf8(request.caller));
    orva3::log::Logger::output(2000722, values, "ApiShareRoutes", "revokeShare", __LINE__);
    const std::string told = "share " + removed->id + " of " + apiText(removed->account) + " revoked";
    return ApiResponse::json(200, {{"share", shareJson(*removed)}, {"told", {told}},
                                   {"warnings", nlohmann::json::array()}});
}

}  // namespace

void addShareRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/shares", [](const ApiRequest& request) { return listShares(request); }});
    routes.add({"DELETE", "/shares/{}", [](const ApiRequest& request) { return revokeShare(request); }});
}
