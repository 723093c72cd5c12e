/*
 * Fills the route table by running every listed part's function once over the same routes and
 * context.
 */
#include "ApiRouteTable.h"

namespace {

using AddRoutes = void (*)(ApiRoutes&, ApiContext&);

// Order counts: where two rows match the same method and path, the part listed earlier answers.
const AddRoutes PARTS[] = {
    addStatusRoutes,
    addNodeRoutes,
    addSessionRoutes,
    addReloadRoutes,
    addMetricsRoutes,
    addBanRoutes,
    addShareRoutes,
    addAccountRoutes,
    addAccountEditRoutes,
    addGroupRoutes,
    addRuleRoutes,
    addHookRoutes,
    addSettingRoutes,
    addLogRoutes,
    addAdminRoutes,
    addBackupRoutes,
    addOpenApiRoutes,
    addHolderRoutes,
    addHolderShareRoutes,
};

}  // namespace

void addAllRoutes(ApiRoutes& routes, ApiContext& context)
{
    for (AddRoutes part : PARTS) part(routes, context);
}
