// POST /reload: the program's reload, as SIGHUP asks for it.
#include "../records/ServerRunFile.h"
#include "ApiRouteTable.h"

void addReloadRoutes(ApiRoutes& routes, ApiContext& context)
{
    // The handler holds the context by reference and looks at its functions on each request, not
    // when the row is added.
    routes.add({"POST", "/reload", [&context](const ApiRequest&) {
                    // An empty reload function means this run cannot reload, and the mode only
                    // picks the wording of the 409. Testing it first keeps the call at the end
                    // from reaching an empty std::function, which would throw.
                    if (!context.reload)
                        return ApiResponse::error(409, context.mode == ServerRunFile::MODE_HEADLESS
                                                           ? "a server run without a service (headless) reloads "
                                                             "nothing: edits reach it through this API, and a "
                                                             "file edited by hand counts from its next start"
                                                           : "a server with its settings window reloads nothing: "
                                                             "edits reach it through this API, and a file edited "
                                                             "by hand counts from its next start");
                    // editRefusal may be unset, which counts as no refusal; a text from it ends
                    // the request with 503 before anything is reloaded.
                    const std::string refusal = context.editRefusal ? context.editRefusal() : std::string();
                    if (!refusal.empty()) return ApiResponse::error(503, refusal);
                    return context.reload();
                }});
}
