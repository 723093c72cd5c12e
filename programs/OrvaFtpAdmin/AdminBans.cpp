// ban list | add ADDRESS [--time SECONDS] | remove ADDRESS | clear, on the
// data folder's ban list (dat/ban.txt) that the server keeps, or on a
// PostgreSQL store the site's list that every server follows; a running
// server's defender takes a change at once (AdminForward.h)
#include <cstdio>

#include "../OrvaFtpServer/administration/BanOperations.h"
#include "../OrvaFtpServer/defender/Defender.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban list");
    std::vector<Ban> bans;
    require(BanOperations::list(tree, bans));
    std::printf("%-40s %-19s %-6s %-5s %s\n", "ADDRESS", "UNTIL", "REPEAT", "SCORE", "CAUSES");
    for (const Ban& ban : bans)
        std::printf("%-40s %-19s %-6d %-5d %s\n", ban.address.c_str(), Defender::shownTime(ban.until).c_str(),
                    ban.repeat, ban.score, toTerminal(ban.causes).c_str());
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban add ADDRESS [--time SECONDS]");
    long long seconds = 0;
    require(adminAttempt([&] {
        BanOperations::canonical(arguments.positional(1));
        std::string given;
        if (arguments.value("--time", given)) seconds = BanOperations::seconds(given);
    }));
    // The running server's defender bans at once.
    nlohmann::json body = {{"address", arguments.positional(1)}};
    if (seconds > 0) body["seconds"] = seconds;
    if (serverRuns(tree) && forwardEdit(tree, "POST", "/bans", body)) return 0;
    Ban made;
    require(BanOperations::add(tree, arguments.positional(1), seconds, made));
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban remove ADDRESS");
    const std::string& given = arguments.positional(1);
    require(adminAttempt([&] { BanOperations::canonical(given); }));
    // A prefix is two segments of the path: its address and its length.
    const std::size_t slash = given.find('/');
    const std::string target =
        "/bans/" + escapeQueryValue(given.substr(0, slash)) +
        (slash == std::string::npos ? std::string() : "/" + escapeQueryValue(given.substr(slash + 1)));
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", target, nullptr)) return 0;
    std::vector<std::string> lifted;
    require(BanOperations::remove(tree, arguments.positional(1), lifted));
    return 0;
}

int clear(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban clear");
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", "/bans", nullptr)) return 0;
    require(BanOperations::clear(tree));
    return 0;
}

}  // namespace

int runBan(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--time"}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin ban list|add|remove|clear ...");
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "add") return add(tree, arguments);
    if (action == "remove") return remove(tree, arguments);
    if (action == "clear") return clear(tree, arguments);
    refuseInput("unknown ban action " + action);
}
