// GET /nodes: the site's nodes, each with its host, listeners, process,
// when it started and was last seen, and whether it answers. On the
// files this server is the only node; on a PostgreSQL store the node
// table has every server of the site (StoreNodes), and while the store
// cannot be reached this server alone is listed, with why.
#include <time.h>
#include <unistd.h>
#include <win32/time.h>

#include <memory>

#include "../services/NodeName.h"
#include "../services/StoreFollower.h"
#include "../records/DataLock.h"
#include "../records/DataStoreSettings.h"
#include "../services/ProgramGlobals.h"
#include "../store/StoreAccess.h"
#include "../store/StoreNodes.h"
#include "ApiRouteTable.h"

namespace {

std::string localTime(time_t when)
{
    tm parts {};
    localtime_r(&when, &parts);
    char text[32] = {};
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

nlohmann::json nodeJson(const StoreNodes::Node& node, bool self)
{
    return {{"name", apiText(node.name)},   {"host", apiText(node.host)}, {"addresses", node.addresses},
            {"pid", node.pid},              {"started", node.started},    {"seen", node.seen},
            {"state", node.answering ? "answering" : "not answering"}, {"self", self}};
}

// This server as its row would show it, seen now.
StoreNodes::Node self(const ApiContext& context)
{
    const time_t now = time(nullptr);
    const time_t uptime = static_cast<time_t>((GetTickCount64() - context.started) / 1000);
    return {NodeName::current(), StoreNodes::host(), StoreFollower::listeners(), static_cast<long long>(getpid()),
            localTime(now - uptime), localTime(now), true};
}

DataStoreSettings storeSettings()
{
    DataLock::Guard guard(DataLock::get());
    return dataStoreSettings;
}

ApiResponse nodes(ApiContext& context)
{
    nlohmann::json list = nlohmann::json::array();
    const std::string following = StoreFollower::node();
    if (following.empty()) {
        list.push_back(nodeJson(self(context), true));
        return ApiResponse::json(200, {{"nodes", list}});
    }
    std::string shortfall = StoreFollower::editRefusal();
    if (shortfall.empty()) {
        try {
            std::unique_ptr<StoreConnection> connection = StoreAccess::connect(storeSettings());
            for (const StoreNodes::Node& node : StoreNodes::list(*connection))
                list.push_back(nodeJson(node, node.name == following));
            return ApiResponse::json(200, {{"nodes", list}});
        } catch (const StoreError& error) {
            shortfall = error.what();
        }
    }
    list.push_back(nodeJson(self(context), true));
    return ApiResponse::json(200, {{"nodes", list}, {"incomplete", apiText("only this server: " + shortfall)}});
}

}  // namespace

void addNodeRoutes(ApiRoutes& routes, ApiContext& context)
{
    routes.add({"GET", "/nodes", [&context](const ApiRequest&) { return nodes(context); }});
}
