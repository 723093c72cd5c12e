// group list | show | add | change | remove, on the account groups of the
// data folder's group.xml (or of the site's store); an edit goes to the
// running server as every edit does (AdminForward.h).
#include <cstdio>
#include <functional>
#include <set>

#include "../OrvaFtpServer/administration/AccountOptions.h"
#include "../OrvaFtpServer/administration/GroupOperations.h"
#include "../OrvaFtpServer/records/AccountGroups.h"
#include "AdminAccountPolicy.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminVersions.h"

namespace {

const char* const USAGE = "usage: orva-ftpd-admin group list|show|add|change|remove ...";

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "group list");
    const DataAccountList groups = GroupOperations::read(tree);
    const DataAccountList accounts = tree.readAccounts();
    std::printf("%-20s %-8s %s\n", "NAME", "MEMBERS", "HOME");
    for (const DataAccount& group : groups.getList()) {
        int members = 0;
        for (const DataAccount& account : accounts.getList())
            for (const std::string& name : AccountGroups::namesOf(account))
                if (name == group.getName()) ++members;
        std::printf("%-20s %-8d %s\n", toTerminal(group.getName()).c_str(), members,
                    toTerminal(group.getUserDir()).c_str());
    }
    return 0;
}

int show(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "group show NAME");
    const std::string name = GroupOperations::groupName(arguments.positional(1));
    const DataAccountList groups = GroupOperations::read(tree);
    if (!groups.exists(name)) refuseInput("no group " + toTerminal(name));
    const DataAccount group = groups.findByName(name);
    std::printf("name: %s\n", toTerminal(group.getName()).c_str());
    std::printf("version: %d\n", group.getVersion());
    printFields(group, [](const char* element) -> std::string {
        for (const char* policy : AccountGroups::policyElements())
            if (std::string(policy) == element) return {};
        return SKIPPED;
    });
    return 0;
}

AccountEdit editOf(const AdminArguments& arguments)
{
    AccountEdit edit;
    edit.name = arguments.positional(1);
    for (const AccountOption& option : AccountOptions::all())
        for (const std::string& word : arguments.every("--" + option.key)) edit.give(option.key, word);
    std::string newName;
    if (arguments.value("--name", newName)) edit.rename = newName;
    edit.version = ifVersionOf(arguments);
    return edit;
}

// The group's path in the admin API.
std::string groupTarget(const std::string& name)
{
    return "/groups/" + escapeQueryValue(name);
}

// The edit handed to the server that runs on the data folder, which takes
// it at once (new logins meet it; a session it no longer lets go on ends);
// else made here on the files, or on the site's store, whose servers each
// take it from the store's notice.
void edit(AdminTree& tree, const std::string& method, const std::string& target, const nlohmann::json& body,
          const std::function<AdminOutcome()>& operation, const std::string& ifMatch = {})
{
    if (serverRuns(tree) && forwardEdit(tree, method, target, body, ifMatch)) return;
    if (GroupOperations::onSiteStore(tree)) {
        require(operation());
        return;
    }
    editHere(tree, [&] { require(operation()); });
}

}  // namespace

int runGroup(AdminTree& tree, const std::vector<std::string>& words)
{
    std::set<std::string> valued = {"--name", "--if-version"};
    for (const AccountOption& option : AccountOptions::all())
        if (option.onCommandLine && GroupOperations::takes(option.key)) valued.insert("--" + option.key);
    const AdminArguments arguments(words, valued, {});
    if (arguments.count() == 0) refuseInput(USAGE);
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "show") return show(tree, arguments);
    if (action == "add") {
        arguments.expectPositional(2, "group add NAME [--dir PATTERN] [OPTIONS]");
        const AccountEdit added = editOf(arguments);
        // Bad words read the same whoever makes the edit.
        require(adminAttempt([&] { GroupOperations::groupName(added.name); }));
        nlohmann::json body = accountEditMembers(added);
        body["name"] = added.name;
        edit(tree, "POST", "/groups", body, [&] { return GroupOperations::add(tree, added); });
    } else if (action == "change") {
        arguments.expectPositional(2, "group change NAME [--name NEW] [OPTIONS]");
        const AccountEdit changed = editOf(arguments);
        require(adminAttempt([&] { GroupOperations::groupName(changed.name); }));
        edit(tree, "PATCH", groupTarget(changed.name), accountEditMembers(changed),
             [&] { return GroupOperations::change(tree, changed); }, ifMatchOf(changed.version));
    } else if (action == "remove") {
        arguments.expectPositional(2, "group remove NAME");
        const std::string& name = arguments.positional(1);
        require(adminAttempt([&] { GroupOperations::groupName(name); }));
        const std::optional<int> version = ifVersionOf(arguments);
        edit(tree, "DELETE", groupTarget(name), nullptr,
             [&] { return GroupOperations::remove(tree, name, version); }, ifMatchOf(version));
    } else {
        refuseInput(USAGE);
    }
    return 0;
}
