// GET /metrics: the registry in the Prometheus text format.
#include "../metrics/FtpMetrics.h"
#include "ApiRouteTable.h"

void addMetricsRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/metrics", [](const ApiRequest&) {
                    return ApiResponse::text(200, MetricsRegistry::CONTENT_TYPE,
                                             FtpMetrics::registry().exposition());
                }});
}
