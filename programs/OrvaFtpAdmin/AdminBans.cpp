// ban list | add ADDRESS [--time SECONDS] | remove ADDRESS | clear, on the
// data folder's ban list (dat/ban.txt) that the server keeps, or on a
// PostgreSQL store the site's list that every server follows
#include <cstdio>
#include <ctime>

#include "../OrvaFtpServer/defender/AddressPrefix.h"
#include "../OrvaFtpServer/defender/BanLifting.h"
#include "../OrvaFtpServer/defender/Defender.h"
#include "../OrvaFtpServer/defender/DefenderPolicy.h"
#include "../OrvaFtpServer/records/DataDefender.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

constexpr int YEAR = 365 * 86400;

long long now()
{
    return static_cast<long long>(std::time(nullptr));
}

DefenderPolicy policyOf(AdminTree& tree)
{
    DataDefender settings;
    static_cast<SettingsRecord&>(settings) = tree.readSettings(DefenderSettings::file());
    return DefenderPolicy::of(settings);
}

// The list the installation's servers keep (RecordSource::banList).
class BanList {
public:
    BanList(AdminTree& tree, long long memorySeconds) : list(openList(tree, memorySeconds)) {}

    BanStore& store()
    {
        return *list.store;
    }

    std::vector<Ban> load()
    {
        std::vector<Ban> bans;
        if (!store().load(bans)) refuseFailure("the ban list cannot be read: " + list.failure());
        return bans;
    }

    [[noreturn]] void refuseWrite()
    {
        refuseFailure("the ban list cannot be written: " + list.failure());
    }

private:
    RecordSource::BanList list;

    static RecordSource::BanList openList(AdminTree& tree, long long memorySeconds)
    {
        try {
            return tree.source().banList(memorySeconds);
        } catch (const RecordSourceError& error) {
            refuseFailure(error.what());
        }
    }
};

std::string canonical(const std::string& text)
{
    AddressPrefix prefix;
    if (!AddressPrefix::parse(text, prefix))
        refuseInput("not an address or a prefix (192.0.2.5, 192.0.2.0/24, 2001:db8::/64): " + text);
    return prefix.text();
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban list");
    BanList file(tree, 0);
    const std::vector<Ban> bans = file.load();
    std::printf("%-40s %-19s %-6s %-5s %s\n", "ADDRESS", "UNTIL", "REPEAT", "SCORE", "CAUSES");
    const long long at = now();
    for (const Ban& ban : bans) {
        if (!ban.isActive(at)) continue;
        std::printf("%-40s %-19s %-6d %-5d %s\n", ban.address.c_str(), Defender::shownTime(ban.until).c_str(),
                    ban.repeat, ban.score, toTerminal(ban.causes).c_str());
    }
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban add ADDRESS [--time SECONDS]");
    const std::string address = canonical(arguments.positional(1));
    std::string given;
    long long seconds = 0;
    if (arguments.value("--time", given)) seconds = toNumber(given, 1, YEAR, "the ban's time (seconds)");
    tree.beginEdit();
    const DefenderPolicy policy = policyOf(tree);
    BanList file(tree, policy.banMemorySeconds);
    const std::vector<Ban> bans = file.load();
    Ban ban;
    ban.address = address;
    ban.since = now();
    for (const Ban& before : bans)
        if (before.address == address && before.until + policy.banMemorySeconds >= ban.since)
            ban.repeat = before.repeat + 1;
    ban.until = ban.since + (seconds > 0 ? seconds : policy.banTime(ban.repeat));
    ban.causes = "管理者";
    if (!file.store().add(ban)) file.refuseWrite();
    std::printf("%s banned until %s\n", address.c_str(), Defender::shownTime(ban.until).c_str());
    tree.finishEdit();
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "ban remove ADDRESS");
    const std::string given = arguments.positional(1);
    canonical(given);  // refused unless an address or a prefix
    tree.beginEdit();
    BanList file(tree, policyOf(tree).banMemorySeconds);
    const std::vector<Ban> bans = file.load();
    const std::vector<std::string> lifted = BanLifting::liftedBy(bans, given, now());
    if (lifted.empty()) refuseInput("no ban of " + given);
    for (const std::string& each : lifted) {
        if (!file.store().remove(each)) file.refuseWrite();
        std::printf("%s no longer banned\n", each.c_str());
    }
    tree.finishEdit();
    return 0;
}

int clear(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "ban clear");
    tree.beginEdit();
    BanList file(tree, 0);
    if (!file.store().save({})) file.refuseWrite();
    std::printf("ban list cleared\n");
    tree.finishEdit();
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
