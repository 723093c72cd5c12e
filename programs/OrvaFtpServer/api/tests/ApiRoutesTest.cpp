// The admin API's route table as a request meets it: the row of its
// method and path answers, "{}" hands over its segment, a known path under
// another method is 405 with Allow, anything else 404.
#include <gtest/gtest.h>

#include "../ApiRoutes.h"

namespace {

// Each handler answers with its own row's name and the parameters it was handed, so a case can
// tell from the body which row ran and with what.
ApiRoutes sampleRoutes()
{
    ApiRoutes routes;
    // The pointer is captured by value and leads to a string literal, so the handlers stay valid
    // once this function has returned.
    auto named = [](const char* name) {
        return [name](const ApiRequest& request) {
            nlohmann::json value = {{"row", name}, {"parameters", request.parameters}};
            return ApiResponse::json(200, value);
        };
    };
    // The Allow expected for PUT /sessions names GET before DELETE, the order in which these two
    // rows are added.
    routes.add({"GET", "/sessions", named("list")});
    routes.add({"DELETE", "/sessions/{}", named("end")});
    routes.add({"DELETE", "/sessions", named("end by")});
    routes.add({"GET", "/bans/{}/why", named("why")});
    return routes;
}

struct Case {
    const char* method;
    const char* path;
    int status;
    const char* row;          // the row that answered (200)
    const char* parameter;    // its one parameter, "" for none
    const char* allow;        // Allow of a 405
};

// An empty segment does not fill "{}": "/sessions/" and "/bans//why" are 404, not a row called
// with an empty parameter. GET /sessions/42 is 405 because the path fits a row, though only under
// DELETE.
const Case CASES[] = {
    {"GET", "/sessions", 200, "list", "", ""},
    {"DELETE", "/sessions/42", 200, "end", "42", ""},
    {"DELETE", "/sessions", 200, "end by", "", ""},
    {"GET", "/bans/10.0.0.1/why", 200, "why", "10.0.0.1", ""},
    {"PUT", "/sessions", 405, "", "", "GET, DELETE"},
    {"GET", "/sessions/42", 405, "", "", "DELETE"},
    {"GET", "/sessions/", 404, "", "", ""},
    {"GET", "/sessions/42/more", 404, "", "", ""},
    {"GET", "/bans//why", 404, "", "", ""},
    {"GET", "/", 404, "", "", ""},
    {"GET", "/session", 404, "", "", ""},
};

class ApiRoutesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ApiRoutesTest, DispatchAnswersThroughTheMatchingRow)
{
    const Case& c = GetParam();
    const ApiRoutes routes = sampleRoutes();
    ApiRequest request;
    request.method = c.method;
    request.path = c.path;
    const ApiResponse response = routes.dispatch(request);
    // Ends the case on a wrong status, before a body of another shape is parsed below.
    ASSERT_EQ(c.status, response.status) << c.method << " " << c.path << ": " << response.body;
    if (c.status == 200) {
        const nlohmann::json body = nlohmann::json::parse(response.body);
        EXPECT_EQ(c.row, body["row"].get<std::string>());
        const std::vector<std::string> parameters = body["parameters"];
        EXPECT_EQ(std::string(c.parameter), parameters.empty() ? "" : parameters.front());
        return;
    }
    EXPECT_FALSE(response.reason.empty());
    EXPECT_EQ("application/json", response.contentType);
    std::string allow;
    // Without the header this stays empty, which is what the 404 cases expect: they fail if an
    // Allow with methods comes along.
    for (const auto& [name, value] : response.headers)
        if (name == "Allow") allow = value;
    EXPECT_EQ(c.allow, allow);
}

INSTANTIATE_TEST_SUITE_P(Requests, ApiRoutesTest, ::testing::ValuesIn(CASES));

}  // namespace
