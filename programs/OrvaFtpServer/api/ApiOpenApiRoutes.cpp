// GET /openapi.json: the admin API described for its clients (OpenAPI 3),
// the file api/static/openapi.json carried inside the program. A test holds
// it to the route table: every row is described and nothing else.
#include "ApiRouteTable.h"
#include "orva3/lib/EmbeddedFile.h"

extern const EmbeddedFile API_STATIC_FILES[];

void addOpenApiRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/openapi.json", [](const ApiRequest&) {
                    const EmbeddedFile* file = findEmbedded(API_STATIC_FILES, "openapi.json");
                    if (file == nullptr) return ApiResponse::error(404, "no description carried");
                    return ApiResponse::text(200, "application/json",
                                             std::string(reinterpret_cast<const char*>(file->data), file->size));
                }});
}
