// /openapi.json as the admin API's clients read it: every row of the route
// table, by method and path, is described there, and nothing else is.
#include <gtest/gtest.h>

#include <set>

#include "../ApiRouteTable.h"
#include "orva3/lib/EmbeddedFile.h"

extern const EmbeddedFile API_STATIC_FILES[];

namespace {

// "/accounts/{name}" as the table writes it: "/accounts/{}".
std::string tablePattern(const std::string& path)
{
    std::string pattern;
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] != '{') {
            pattern += path[at];
            continue;
        }
        pattern += "{}";
        at = path.find('}', at);
    }
    return pattern;
}

std::string upper(std::string method)
{
    for (char& c : method) c = static_cast<char>(c - 'a' + 'A');
    return method;
}

TEST(OpenApi, DescribesEveryRouteOfTheTableAndNoOther)
{
    ApiContext context;
    ApiRoutes routes;
    addAllRoutes(routes, context);
    std::set<std::string> served;
    for (const ApiRoute& route : routes.rows()) served.insert(route.method + " " + route.pattern);

    ApiRequest request;
    request.method = "GET";
    request.path = "/openapi.json";
    const ApiResponse answer = routes.dispatch(request);
    ASSERT_EQ(200, answer.status);
    EXPECT_EQ("application/json", answer.contentType);
    const nlohmann::json document = nlohmann::json::parse(answer.body);
    EXPECT_EQ(0u, document.value("openapi", "").rfind("3.", 0));
    std::set<std::string> described;
    for (const auto& [path, methods] : document["paths"].items()) {
        for (const auto& [method, operation] : methods.items()) {
            described.insert(upper(method) + " " + tablePattern(path));
            EXPECT_TRUE(operation.contains("responses")) << method << " " << path;
        }
    }
    EXPECT_EQ(served, described);
}

}  // namespace
