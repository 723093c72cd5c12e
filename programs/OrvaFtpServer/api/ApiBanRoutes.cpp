// GET /bans, POST /bans ({"address": "192.0.2.5", "seconds": 600}),
// DELETE /bans/{address} (a prefix as /bans/{address}/{length}) and
// DELETE /bans (every ban): the running defender's bans, the operations
// orva-ftpd-admin's ban list, add, remove and clear do on the ban list,
// taken by the server at once. A change answers what it did as the admin
// command says it ("told"). GET /bans/{address} answers the one ban an
// address names with its version as the ETag; a lift that sends it back in
// If-Match lifts that ban alone, and is refused (412, the ban as it now
// is) when the address was banned again since (ApiVersions.h).
#include <ctime>

#include "../defender/AddressPrefix.h"
#include "../defender/BanLifting.h"
#include "../administration/BanOperations.h"
#include "../defender/Defender.h"
#include "ApiEditing.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

namespace {

// The longest ban an administrator may give, as orva-ftpd-admin's.
constexpr long long MAX_SECONDS = 365LL * 86400;

// A time as the server's clock shows it, "2026-12-15 04:08:38".
std::string timeText(long long epochSeconds)
{
    const time_t value = static_cast<time_t>(epochSeconds);
    tm local{};
    localtime_r(&value, &local);
    char text[32] = {};
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

nlohmann::json banJson(const Ban& ban)
{
    return {
        {"address", ban.address},
        {"score", ban.score},
        {"causes", apiText(ban.causes)},
        {"since", timeText(ban.since)},
        {"until", timeText(ban.until)},
        {"repeat", ban.repeat},
        {"version", ban.version},
    };
}

// The one ban the typed address names (BanLifting::banOf), as GET answers
// it; 404 when none is in force.
ApiResponse showBan(const std::string& given)
{
    const std::vector<Ban> bans = Defender::global().activeBans();
    const Ban* ban = BanLifting::banOf(bans, given, std::time(nullptr));
    if (ban == nullptr) return ApiEditing::refusal(404, "no ban of " + given, "address");
    return ApiVersions::tagged(ApiResponse::json(200, banJson(*ban)), ban->version);
}

ApiResponse listBans()
{
    nlohmann::json bans = nlohmann::json::array();
    for (const Ban& ban : Defender::global().activeBans()) bans.push_back(banJson(ban));
    return ApiResponse::json(200, {{"bans", bans}});
}

ApiResponse addBan(const ApiRequest& request)
{
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("address") || !body["address"].is_string())
        return ApiResponse::error(400, "the body is JSON naming the address: {\"address\": \"192.0.2.5\"}");
    long long seconds = 0;
    if (body.contains("seconds")) {
        if (!body["seconds"].is_number_integer() || body["seconds"].get<long long>() < 1 ||
            body["seconds"].get<long long>() > MAX_SECONDS)
            return ApiResponse::error(400, "seconds is a whole number from 1 to " + std::to_string(MAX_SECONDS));
        seconds = body["seconds"].get<long long>();
    }
    const std::string address = body["address"].get<std::string>();
    AddressPrefix prefix;
    if (!AddressPrefix::parse(address, prefix))
        return ApiResponse::error(400, "not an address or a prefix (192.0.2.5, 192.0.2.0/24, 2001:db8::/64): " +
                                           address);
    Ban made;
    if (!Defender::global().banByAdministrator(address, seconds, &made))
        return ApiResponse::error(500, "the ban list cannot be written; the ban holds until the server stops");
    const std::string told = made.address + " banned until " + Defender::shownTime(made.until);
    return ApiVersions::tagged(
        ApiResponse::json(201, {{"ban", banJson(made)}, {"told", {told}}, {"warnings", nlohmann::json::array()}}),
        made.version);
}

ApiResponse liftBans(const ApiRequest& request, const std::string& given)
{
    std::optional<long long> version;
    ApiResponse refused;
    if (!ApiVersions::expected(request, version, refused)) return refused;
    Defender& defender = Defender::global();
    const long long now = std::time(nullptr);
    const std::vector<Ban> bans = defender.activeBans();
    std::vector<std::string> lifted = BanLifting::liftedBy(bans, given, now);
    if (lifted.empty()) return ApiEditing::refusal(404, "no ban of " + given, "address");
    if (version) {
        // The lifter read one ban: that one goes, and only while it is the
        // ban it read (the defender checks it as it lifts).
        const Ban named = *BanLifting::banOf(bans, given, now);
        const Defender::Lift done = defender.lift(named.address, version);
        if (done == Defender::Lift::NONE) return ApiEditing::refusal(404, "no ban of " + given, "address");
        if (done == Defender::Lift::STALE) {
            Ban current = named;
            for (const Ban& ban : defender.activeBans())
                if (ban.address == named.address) current = ban;
            try {
                BanOperations::refuseStale(current, *version);
            } catch (const AdminError& error) {
                return ApiVersions::refusal(error, [&] { return showBan(current.address); });
            }
        }
        lifted = {named.address};
    } else {
        for (const std::string& address : lifted) defender.lift(address);
    }
    nlohmann::json told = nlohmann::json::array();
    for (const std::string& address : lifted) told.push_back(address + " no longer banned");
    return ApiResponse::json(200, {{"lifted", lifted}, {"told", told}, {"warnings", nlohmann::json::array()}});
}

ApiResponse clearBans()
{
    if (!Defender::global().clearBans())
        return ApiResponse::error(500, "the ban list cannot be written; the bans are lifted until the server stops");
    return ApiResponse::json(200, {{"cleared", true}, {"told", {"ban list cleared"}}, {"warnings", nlohmann::json::array()}});
}

}  // namespace

void addBanRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/bans", [](const ApiRequest&) { return listBans(); }});
    routes.add({"POST", "/bans", [](const ApiRequest& request) { return addBan(request); }});
    routes.add({"DELETE", "/bans", [](const ApiRequest&) { return clearBans(); }});
    routes.add({"GET", "/bans/{}", [](const ApiRequest& request) { return showBan(request.parameters.at(0)); }});
    routes.add({"GET", "/bans/{}/{}", [](const ApiRequest& request) {
                    return showBan(request.parameters.at(0) + "/" + request.parameters.at(1));
                }});
    routes.add({"DELETE", "/bans/{}",
                [](const ApiRequest& request) { return liftBans(request, request.parameters.at(0)); }});
    routes.add({"DELETE", "/bans/{}/{}", [](const ApiRequest& request) {
                    return liftBans(request, request.parameters.at(0) + "/" + request.parameters.at(1));
                }});
}
