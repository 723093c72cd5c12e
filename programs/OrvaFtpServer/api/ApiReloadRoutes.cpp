// POST /reload: the program's reload, as SIGHUP asks for it.
#include "ApiRouteTable.h"

void addReloadRoutes(ApiRoutes& routes, ApiContext& context)
{
    routes.add({"POST", "/reload", [&context](const ApiRequest&) {
                    if (!context.reload)
                        return ApiResponse::error(409, "a server with its settings window reloads nothing: "
                                                       "its window holds the settings");
                    return context.reload();
                }});
}
