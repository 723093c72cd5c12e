// POST /reload: the program's reload, as SIGHUP asks for it.
#include "../records/ServerRunFile.h"
#include "ApiRouteTable.h"

void addReloadRoutes(ApiRoutes& routes, ApiContext& context)
{
    routes.add({"POST", "/reload", [&context](const ApiRequest&) {
                    if (!context.reload)
                        return ApiResponse::error(409, context.mode == ServerRunFile::MODE_HEADLESS
                                                           ? "a server run without a service (headless) reloads "
                                                             "nothing: it holds its settings until it stops"
                                                           : "a server with its settings window reloads nothing: "
                                                             "its window holds the settings");
                    const std::string refusal = context.editRefusal ? context.editRefusal() : std::string();
                    if (!refusal.empty()) return ApiResponse::error(503, refusal);
                    return context.reload();
                }});
}
