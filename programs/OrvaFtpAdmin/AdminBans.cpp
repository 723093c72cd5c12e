// ban list | show ADDRESS | add ADDRESS [--time SECONDS] | remove ADDRESS
// [--if-version N] | clear, on the
// data folder's ban list (dat/ban.txt) that the server keeps, or on a
// PostgreSQL store the site's list that every server follows; a running
// server's defender takes a change at once (AdminForward.h)
#include <cstdio>

#include "../OrvaFtpServer/administration/BanOperations.h"
#include "../OrvaFtpServer/api/ApiVersions.h"
#include "../OrvaFtpServer/defender/Defender.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

// Reads the list through the tree even while a server runs, where show asks the server first.
int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban list");
    std::vector<Ban> bans;
    require(BanOperations::list(tree, bans));
    // The widths must match those of the rows below; the causes come last, unpadded, because their
    // length varies.
    std::printf("%-40s %-19s %-6s %-5s %s\n", "ADDRESS", "UNTIL", "REPEAT", "SCORE", "CAUSES");
    for (const Ban& ban : bans)
        std::printf("%-40s %-19s %-6d %-5d %s\n", ban.address.c_str(), Defender::shownTime(ban.until).c_str(),
                    ban.repeat, ban.score, toTerminal(ban.causes).c_str());
    return 0;
}

// A ban's path in the API: a prefix is two segments, its address and its
// length.
std::string banTarget(const std::string& given)
{
    const std::size_t slash = given.find('/');
    return "/bans/" + escapeQueryValue(given.substr(0, slash)) +
           (slash == std::string::npos ? std::string() : "/" + escapeQueryValue(given.substr(slash + 1)));
}

// One ban with its version, for remove's --if-version: the running
// server's (a site's server writes its bans to the store a moment after),
// else the list's.
int show(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban show ADDRESS");
    const std::string& given = arguments.positional(1);
    // Called for its refusal alone, the result is dropped: a malformed address is refused here
    // before it is put into a request path.
    require(adminAttempt([&] { BanOperations::canonical(given); }));
    const char* const FORMAT = "address  %s\nsince    %s\nuntil    %s\nrepeat   %d\nscore    %d\ncauses   %s\nversion  %lld\n";
    AdminApiAnswer answer;
    // Both must hold: a server that runs but does not answer on its socket leaves the question to
    // the list below.
    if (serverRuns(tree) && askRunningServer(tree, "GET", banTarget(given), answer)) {
        // Taken before the general check, so that a ban that does not exist is refused as unknown
        // and not as a failure of the server.
        if (answer.status == 404) refuseAdmin(AdminRefusal::UNKNOWN, "no ban of " + given, "address");
        const nlohmann::json& ban = answer.body;
        // The body must be known to be an object before the members are read, since value() throws
        // on other JSON types.
        if (answer.status != 200 || !ban.is_object())
            refuseAdmin(AdminRefusal::FAILED, "the server did not answer the ban (HTTP " + std::to_string(answer.status) + ")");
        // A missing member prints as empty or 0. The default's type also picks the type read, so
        // 0LL is what fits the version to %lld.
        std::printf(FORMAT, ban.value("address", "").c_str(), ban.value("since", "").c_str(),
                    ban.value("until", "").c_str(), ban.value("repeat", 0), ban.value("score", 0),
                    ban.value("causes", "").c_str(), ban.value("version", 0LL));
        return 0;
    }
    Ban ban;
    require(BanOperations::find(tree, given, ban));
    std::printf(FORMAT, ban.address.c_str(), Defender::shownTime(ban.since).c_str(), Defender::shownTime(ban.until).c_str(),
                ban.repeat, ban.score, toTerminal(ban.causes).c_str(), ban.version);
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban add ADDRESS [--time SECONDS]");
    // 0 stands for no --time given: it is left out of the request's body and handed as it is to
    // BanOperations::add.
    long long seconds = 0;
    // The address and the time are checked before either path is chosen, so bad input is refused
    // alike with and without a running server.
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
    arguments.expectPositional(2, "ban remove ADDRESS [--if-version N]");
    const std::string& given = arguments.positional(1);
    // Optional, because 0 is a version one may name: --if-version 0 must stay distinct from no
    // --if-version at all.
    std::optional<long long> version;
    require(adminAttempt([&] {
        BanOperations::canonical(given);
        std::string word;
        long long read = 0;
        // Leaves the lambda only; version stays empty and the removal goes on without a condition.
        if (!arguments.value("--if-version", word)) return;
        if (!BanOperations::parseVersion(word, read))
            refuseAdmin(AdminRefusal::INPUT, "--if-version takes a version, a whole number from 0 on", "version");
        version = read;
    }));
    const std::string target = banTarget(given);
    // Tests whether a version was given, not its value, so version 0 still sends its If-Match; an
    // empty string sends none.
    const std::string ifMatch = version ? ApiVersions::etag(*version) : std::string();
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", target, nullptr, ifMatch)) return 0;
    std::vector<std::string> lifted;
    // The same version goes along here, so the condition holds whichever path makes the edit.
    require(BanOperations::remove(tree, arguments.positional(1), lifted, version));
    return 0;
}

int clear(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban clear");
    // The path without an address segment means the whole list; with one, as in remove, a single
    // ban.
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", "/bans", nullptr)) return 0;
    require(BanOperations::clear(tree));
    return 0;
}

}  // namespace

int runBan(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--time", "--if-version"}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin ban list|show|add|remove|clear ...");
    const std::string& action = arguments.positional(0);
    if (action != "remove" && arguments.has("--if-version")) refuseInput("--if-version belongs to ban remove");
    if (action == "list") return list(tree, arguments);
    if (action == "show") return show(tree, arguments);
    if (action == "add") return add(tree, arguments);
    if (action == "remove") return remove(tree, arguments);
    if (action == "clear") return clear(tree, arguments);
    refuseInput("unknown ban action " + action);
}
