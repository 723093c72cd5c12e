// share list [ACCOUNT] | revoke TOKEN-OR-ID, on the accounts' share links
// kept in the data folder's dat/share.txt, or on a PostgreSQL store the
// site's (ShareSource.h). The list shows each share by its id, never its
// token (the link's key); a revoke on a running server goes through its
// admin API, which records it with who asked, and the share stops at once
// (every use reads the links afresh).
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "../OrvaFtpServer/records/ShareList.h"
#include "../OrvaFtpServer/source/ShareSource.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

std::string timeText(std::int64_t seconds)
{
    if (seconds == 0) return "never";
    const time_t value = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&value, &local);
    char text[32] = {};
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string usesText(const Share& share)
{
    return std::to_string(share.uses) + "/" + (share.limit == 0 ? std::string("-") : std::to_string(share.limit));
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    if (arguments.count() > 2) refuseInput("usage: orva-ftpd-admin share list [ACCOUNT]");
    const std::string account = arguments.count() == 2 ? toRecordText(arguments.positional(1), "an account name") : std::string();
    std::vector<Share> shares;
    try {
        shares = ShareSource::read(tree.getDataDir(), tree.readStoreSettings(), account);
    } catch (const std::exception& failure) {
        refuseFailure(failure.what());
    }
    std::printf("%-12s %-16s %-5s %-19s %-9s %-3s %-18s %s\n", "ID", "ACCOUNT", "KIND", "EXPIRES", "USES", "PW",
                "ADDRESSES", "PATH");
    for (const Share& share : shares)
        std::printf("%-12s %-16s %-5s %-19s %-9s %-3s %-18s %s\n", share.id.c_str(),
                    toTerminal(share.account).c_str(), Share::kindName(share.kind), timeText(share.expires).c_str(),
                    usesText(share).c_str(), share.passwordHash.empty() ? "no" : "yes",
                    share.addresses.empty() ? "any" : share.addresses.c_str(), share.path.c_str());
    return 0;
}

int revoke(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "share revoke TOKEN-OR-ID");
    const std::string& given = arguments.positional(1);
    if (given.empty() || given.find_first_not_of("0123456789abcdef") != std::string::npos)
        refuseInput("a share's token or id is hexadecimal digits: " + given);
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", "/shares/" + given, nullptr)) return 0;
    std::optional<Share> removed;
    try {
        removed = ShareSource::revoke(tree.getDataDir(), tree.readStoreSettings(), given);
    } catch (const std::exception& failure) {
        refuseFailure(failure.what());
    }
    if (!removed) refuseFailure("no share of that token or id: " + given);
    std::printf("share %s of %s revoked\n", removed->id.c_str(), toTerminal(removed->account).c_str());
    return 0;
}

}  // namespace

int runShare(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin share list|revoke ...");
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "revoke") return revoke(tree, arguments);
    refuseInput("unknown share action " + action);
}
