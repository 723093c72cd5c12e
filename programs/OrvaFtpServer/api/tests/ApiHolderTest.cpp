// The rows of an account by itself serve that account alone: every row,
// asked by an administrator (no holder) or by another account's holder,
// is refused before its handler runs, so a row added without the
// holder's check is caught here.
#include <gtest/gtest.h>

#include "../../web/AccountHolder.h"
#include "../ApiRouteTable.h"

namespace {

// "/holders/{}/shares/{}" with the account's name and an id put in.
std::string pathOf(const std::string& pattern, const std::string& name)
{
    std::string path = pattern;
    path.replace(path.find("{}"), 2, name);
    const std::size_t more = path.find("{}");
    if (more != std::string::npos) path.replace(more, 2, "some-id");
    return path;
}

TEST(ApiHolder, EveryRowRefusesAnAdministratorAndAnotherAccount)
{
    ApiContext context;
    ApiRoutes routes;
    addHolderRoutes(routes, context);
    addHolderShareRoutes(routes, context);
    ASSERT_FALSE(routes.rows().empty());
    AccountHolder bob;
    bob.name = "bob";
    for (const ApiRoute& row : routes.rows()) {
        const std::string what = row.method + " " + row.pattern;
        EXPECT_EQ(0u, row.pattern.rfind("/holders/{}/", 0)) << what;

        ApiRequest administrator;
        administrator.method = row.method;
        administrator.path = pathOf(row.pattern, "alice");
        administrator.body = "{}";
        EXPECT_EQ(403, routes.dispatch(administrator).status) << what;

        ApiRequest other = administrator;
        other.holder = &bob;
        const ApiResponse refused = routes.dispatch(other);
        EXPECT_EQ(403, refused.status) << what;
        EXPECT_EQ(nlohmann::json({{"error", "holder"}}), nlohmann::json::parse(refused.body)) << what;
    }
}

TEST(ApiHolder, ADirectoryUsersNameMatchesInAnyCaseALocalAccountsExactly)
{
    ApiContext context;
    ApiRoutes routes;
    addHolderShareRoutes(routes, context);
    AccountHolder holder;
    holder.name = "carol";
    ApiRequest request;
    request.method = "DELETE";
    request.path = "/holders/Carol/shares/x";
    request.holder = &holder;
    EXPECT_EQ(nlohmann::json({{"error", "holder"}}), nlohmann::json::parse(routes.dispatch(request).body));
    // A directory user's spelling passes the name's check (and meets the
    // account's standing next, which no running records hold here).
    holder.fromDirectory = true;
    EXPECT_NE(nlohmann::json({{"error", "holder"}}), nlohmann::json::parse(routes.dispatch(request).body));
}

}  // namespace
