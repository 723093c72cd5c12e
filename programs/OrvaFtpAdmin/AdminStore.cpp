// store init | migrate [--contract] | import | export | status | sessions:
// the PostgreSQL store that the store settings name. The schema is this
// program's (init makes it, migrate runs the expand of this program's
// version and, asked, the contract once no older node is left); import copies the
// installation's account and failure-rule files and its site settings into
// the store in one transaction, then its bans (dat/ban.txt) into the site's
// list and its share links (dat/share.txt) into the site's; export writes
// the store's lists back into those files.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "../OrvaFtpServer/defender/BanFile.h"
#include "../OrvaFtpServer/defender/DefenderPolicy.h"
#include "../OrvaFtpServer/records/DataDefender.h"
#include "../OrvaFtpServer/records/ObjectStoreSettings.h"
#include "../OrvaFtpServer/records/SettingsFiles.h"
#include "../OrvaFtpServer/store/StoreLists.h"
#include "../OrvaFtpServer/store/StoreSchema.h"
#include "../OrvaFtpServer/store/StoreSessions.h"
#include "../OrvaFtpServer/source/ShareSource.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

const char* const USAGE = "store init | migrate [--contract] | import | export | status | sessions";

template <typename Action>
void onTheStore(Action action)
{
    try {
        action();
    } catch (const StoreError& error) {
        refuseFailure(std::string(error.what()) + "; nothing changed");
    }
}

// A node of an older program, as the contract's refusal names it.
std::string shownNode(const StoreSchema::OlderNode& node)
{
    return toTerminal(node.name) + " (" +
           (node.schema == 0 ? std::string("a program before schema 10") : "schema " + std::to_string(node.schema)) +
           ", on " + toTerminal(node.host) + ", process " + std::to_string(node.pid) + ", seen " + node.seen + ")";
}

// What waits after the expand: the contracts this program holds that the
// store has not had, and who holds them back.
void sayContracts(StoreConnection& store)
{
    const std::vector<int> waiting = StoreSchema::contractsWaiting(store);
    if (waiting.empty()) {
        std::printf("contract: nothing waits\n");
        return;
    }
    std::string versions;
    for (int version : waiting) versions += (versions.empty() ? "" : ", ") + std::to_string(version);
    std::vector<std::string> older;
    for (const StoreSchema::OlderNode& node : StoreSchema::olderNodes(store, waiting.back()))
        if (node.answering) older.push_back(shownNode(node));
    if (older.empty()) {
        std::printf("contract: version %s waits; no node of an older program is left: run orva-ftpd-admin store "
                    "migrate --contract\n",
                    versions.c_str());
        return;
    }
    std::printf("contract: version %s waits for these nodes of an older program to be upgraded or stopped:\n",
                versions.c_str());
    for (const std::string& node : older) std::printf("  %s\n", node.c_str());
}

int migrate(AdminTree& tree, bool init, bool contract)
{
    StoreConnection& store = tree.store(true);
    int status = 0;
    onTheStore([&] {
        const int was = StoreSchema::expand(store);
        const int now = StoreSchema::version(store);
        if (init && was != 0)
            std::printf("the store has its schema already (version %d)\n", now);
        else if (init)
            std::printf("the store's schema moved from version 0 to %d\n", now);
        else if (was >= now)
            std::printf("expand: the store's schema is at version %d already\n", was);
        else
            std::printf("expand: the store's schema moved from version %d to %d\n", was, now);
        if (!contract) {
            sayContracts(store);
            return;
        }
        std::vector<StoreSchema::OlderNode> blocking;
        const int done = StoreSchema::contract(store, blocking);
        if (done != 0) std::printf("contract: the store is contracted for version %d\n", done);
        if (!blocking.empty()) {
            std::fprintf(stderr, "the contract waits: these nodes of an older program are seen on the store "
                                 "(upgrade or stop them first):\n");
            for (const StoreSchema::OlderNode& node : blocking) std::fprintf(stderr, "  %s\n", shownNode(node).c_str());
            status = 1;
        } else if (done == 0) {
            std::printf("contract: nothing waits\n");
        }
    });
    return status;
}

// The installation's bans into the site's list: each address the store
// does not hold, or holds with a ban that ends sooner (its repeat number
// kept, the higher of the two), so that an address banned here stays
// banned on the site, and its next ban is a repeat's.
void importBans(AdminTree& tree)
{
    DataDefender settings;
    static_cast<SettingsRecord&>(settings) = tree.readSettings(DefenderSettings::file());
    const long long memory = DefenderPolicy::of(settings).banMemorySeconds;
    BanFile file(tree.getDataDir(), memory);
    std::vector<Ban> filed;
    if (!file.load(filed)) refuseFailure("the ban list cannot be read: " + file.path() + "; the accounts were imported");
    const RecordSource::BanList site = tree.banList(memory);
    std::vector<Ban> held;
    if (!site.store->load(held)) refuseFailure("the store's ban list cannot be read: " + site.failure());
    std::size_t taken = 0;
    for (Ban ban : filed) {
        const auto there =
            std::find_if(held.begin(), held.end(), [&](const Ban& kept) { return kept.address == ban.address; });
        if (there != held.end()) {
            if (there->until >= ban.until) continue;
            ban.repeat = std::max(ban.repeat, there->repeat);
        }
        if (!site.store->add(ban)) refuseFailure("the store's ban list cannot be written: " + site.failure());
        ++taken;
    }
    std::printf("%zu bans imported into the store\n", taken);
}

// The installation's share links into the site's: those the store does
// not hold yet, so that a second import adds none.
void importShares(AdminTree& tree)
{
    StoreConnection& store = tree.store();
    onTheStore([&] {
        if (!StoreSchema::uses(store, StoreSchema::SHARE_LINKS)) {
            std::printf("the store's schema holds no share links before version %d: dat/share.txt stays this "
                        "node's (orva-ftpd-admin store migrate, then import again)\n",
                        StoreSchema::SHARE_LINKS);
            return;
        }
        std::size_t taken = 0;
        try {
            taken = ShareSource::importFile(tree.getDataDir(), store);
        } catch (const StoreError&) {
            throw;
        } catch (const std::exception& failure) {
            refuseFailure(std::string("the share links cannot be read: ") + failure.what() +
                          "; the accounts and bans were imported");
        }
        std::printf("%zu share links imported into the store\n", taken);
    });
}

int import(AdminTree& tree)
{
    tree.store();
    tree.beginEdit();
    const DataAccountList accounts = tree.readAccountFile();
    const DataFailureList failures = tree.readFailureFile();
    // The site's settings as this installation has them, its object stores'
    // among them.
    ObjectStoreSettings::discover(tree.getDataDir());
    std::vector<SettingsRecord> settings;
    for (const SettingsFile* file : SettingsFiles::all()) settings.push_back(tree.readSettings(*file));
    std::vector<const SettingsRecord*> site;
    for (const SettingsRecord& record : settings) site.push_back(&record);
    // One transaction, the edit's: finishEdit commits it.
    tree.writeAccounts(accounts);
    tree.writeFailures(failures);
    tree.writeSiteSettings(site);
    std::printf("%zu accounts and %zu failure rules imported into the store\n", accounts.getList().size(),
                failures.getList().size());
    tree.finishEdit();
    importBans(tree);
    importShares(tree);
    return 0;
}

int exportLists(AdminTree& tree)
{
    tree.store();
    tree.beginEdit();
    // The store's lists as one state (the edit's transaction).
    const DataAccountList accounts = tree.readAccounts();
    const DataFailureList failures = tree.readFailures();
    // A password the file holds already, wrapping the same hash, is kept as
    // it stands: an installation's export of its own import is its file
    // again, byte for byte. Any other is wrapped anew with this
    // installation's key.
    std::map<std::string, std::string> filed;
    for (const DataAccount& account : tree.readAccountFile().getList())
        filed[account.getName()] = account.getPassword().getStored();
    DataAccountList exported;
    for (DataAccount account : accounts.getList()) {
        const auto kept = filed.find(account.getName());
        if (kept != filed.end() &&
            StoreLists::unwrap(kept->second) == StoreLists::unwrap(account.getPassword().getStored())) {
            orva3::type::Password password;
            password.setStored(kept->second);
            account.setPassword(password);
        }
        exported.addLoaded(account);
    }
    exported.setMaxId(accounts.getMaxId());
    tree.writeAccountFile(exported);
    tree.writeFailureFile(failures);
    std::printf("%zu accounts and %zu failure rules exported from the store\n", exported.getList().size(),
                failures.getList().size());
    tree.finishEdit();
    return 0;
}

int status(AdminTree& tree)
{
    tree.sourceStatus([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    return 0;
}

int sessions(AdminTree& tree)
{
    StoreConnection& store = tree.store();
    onTheStore([&] {
        const std::vector<LiveSession> sessions = StoreSessions::list(store);
        // The node's column as wide as its longest name.
        int width = 4;
        for (const LiveSession& session : sessions)
            width = std::max(width, static_cast<int>(toTerminal(session.node).size()));
        std::printf("%-*s %-8s %-20s %-24s %-24s %-13s %s\n", width, "NODE", "ID", "ACCOUNT", "ADDRESS", "SINCE",
                    "LISTENER", "TRANSFER");
        for (const LiveSession& session : sessions)
            std::printf("%-*s %-8lld %-20s %-24s %-24s %-13s %s\n", width, toTerminal(session.node).c_str(),
                        session.id, toTerminal(session.account).c_str(), session.address.c_str(),
                        session.since.c_str(), session.listener.empty() ? "-" : session.listener.c_str(),
                        toTerminal(session.transfer).c_str());
    });
    return 0;
}

}  // namespace

int runStore(AdminTree& tree, const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[0] == "migrate" && words[1] == "--contract") return migrate(tree, false, true);
    if (words.size() != 1) refuseInput(std::string("usage: orva-ftpd-admin ") + USAGE);
    const std::string& what = words.front();
    if (what == "init") return migrate(tree, true, false);
    if (what == "migrate") return migrate(tree, false, false);
    if (what == "import") return import(tree);
    if (what == "export") return exportLists(tree);
    if (what == "status") return status(tree);
    if (what == "sessions") return sessions(tree);
    refuseInput("unknown store command " + what + " (" + USAGE + ")");
}
