// group list | show | add | change | remove
#include <cstdio>
#include <set>

#include "../OrvaFtpServer/administration/AccountOptions.h"
#include "../OrvaFtpServer/administration/GroupOperations.h"
#include "../OrvaFtpServer/records/AccountGroups.h"
#include "AdminAccountPolicy.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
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

// A running server takes the groups at a reload: asked for one.
void reloadRunning(AdminTree& tree)
{
    if (GroupOperations::onSiteStore(tree)) {
        tree.tell("the site's servers take it from the store at once");
        return;
    }
    AdminApiAnswer answer;
    if (!askRunningServer(tree, "POST", "/reload", answer)) return;
    if (answer.status == 202)
        tree.tell("the running service reloads: new logins meet the groups once it has (C2000040)");
    else if (answer.status == 409)
        tree.tell("the server runs with its settings window: it takes the groups at its next start");
    else
        tree.warn("the running server did not reload (status " + std::to_string(answer.status) +
                  "): reload it by hand (systemctl reload orva-ftpd)");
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
        require(GroupOperations::add(tree, editOf(arguments)));
    } else if (action == "change") {
        arguments.expectPositional(2, "group change NAME [--name NEW] [OPTIONS]");
        require(GroupOperations::change(tree, editOf(arguments)));
    } else if (action == "remove") {
        arguments.expectPositional(2, "group remove NAME");
        require(GroupOperations::remove(tree, arguments.positional(1), ifVersionOf(arguments)));
    } else {
        refuseInput(USAGE);
    }
    reloadRunning(tree);
    return 0;
}
