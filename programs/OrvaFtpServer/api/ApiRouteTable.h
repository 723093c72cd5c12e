#pragma once
// Who adds rows to the admin API's route table: one function per part of
// the server, each in its own file. A part that serves endpoints of its own
// writes such a function and names it in ApiRouteTable.cpp.
#include "ApiContext.h"
#include "ApiRoutes.h"

void addStatusRoutes(ApiRoutes& routes, ApiContext& context);
void addNodeRoutes(ApiRoutes& routes, ApiContext& context);
void addSessionRoutes(ApiRoutes& routes, ApiContext& context);
void addReloadRoutes(ApiRoutes& routes, ApiContext& context);
void addMetricsRoutes(ApiRoutes& routes, ApiContext& context);
void addBanRoutes(ApiRoutes& routes, ApiContext& context);
void addShareRoutes(ApiRoutes& routes, ApiContext& context);
void addAccountRoutes(ApiRoutes& routes, ApiContext& context);
void addAccountEditRoutes(ApiRoutes& routes, ApiContext& context);
void addGroupRoutes(ApiRoutes& routes, ApiContext& context);
void addRuleRoutes(ApiRoutes& routes, ApiContext& context);
void addHookRoutes(ApiRoutes& routes, ApiContext& context);
void addSettingRoutes(ApiRoutes& routes, ApiContext& context);
void addLogRoutes(ApiRoutes& routes, ApiContext& context);
void addAdminRoutes(ApiRoutes& routes, ApiContext& context);
void addBackupRoutes(ApiRoutes& routes, ApiContext& context);
void addOpenApiRoutes(ApiRoutes& routes, ApiContext& context);
// An account's routes of itself (ApiHolder.h).
void addHolderRoutes(ApiRoutes& routes, ApiContext& context);
void addHolderShareRoutes(ApiRoutes& routes, ApiContext& context);

// Every row of every part, in the order above. The context outlives the
// routes.
void addAllRoutes(ApiRoutes& routes, ApiContext& context);
