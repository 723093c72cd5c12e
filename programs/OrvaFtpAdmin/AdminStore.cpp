// store init | migrate | import | export | status | sessions: the PostgreSQL
// store that the store settings name. The schema is this program's (init
// makes it, migrate moves it to this program's version); import copies the
// installation's account and failure-rule files and its site settings into
// the store in one transaction, export writes the store's lists back into those files.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "../OrvaFtpServer/records/SettingsFiles.h"
#include "../OrvaFtpServer/store/StoreLists.h"
#include "../OrvaFtpServer/store/StoreSchema.h"
#include "../OrvaFtpServer/store/StoreSessions.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

const char* const USAGE = "store init | migrate | import | export | status | sessions";

template <typename Action>
void onTheStore(Action action)
{
    try {
        action();
    } catch (const StoreError& error) {
        refuseFailure(std::string(error.what()) + "; nothing changed");
    }
}

int migrate(AdminTree& tree, bool init)
{
    StoreConnection& store = tree.store(true);
    onTheStore([&] {
        const int was = StoreSchema::migrate(store, StoreSchema::latest());
        if (init && was != 0)
            std::printf("the store has its schema already (version %d)\n", StoreSchema::version(store));
        else if (was == StoreSchema::latest())
            std::printf("the store's schema is at version %d already\n", was);
        else
            std::printf("the store's schema moved from version %d to %d\n", was, StoreSchema::latest());
    });
    return 0;
}

int import(AdminTree& tree)
{
    tree.store();
    tree.beginEdit();
    const DataAccountList accounts = tree.readAccountFile();
    const DataFailureList failures = tree.readFailureFile();
    // The site's settings as this installation has them.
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
    if (words.size() != 1) refuseInput(std::string("usage: orva-ftpd-admin ") + USAGE);
    const std::string& what = words.front();
    if (what == "init") return migrate(tree, true);
    if (what == "migrate") return migrate(tree, false);
    if (what == "import") return import(tree);
    if (what == "export") return exportLists(tree);
    if (what == "status") return status(tree);
    if (what == "sessions") return sessions(tree);
    refuseInput("unknown store command " + what + " (" + USAGE + ")");
}
