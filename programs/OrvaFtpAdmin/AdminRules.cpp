// rule list | add | remove | enable | disable
#include <cstdio>

#include "../OrvaFtpServer/records/DataFailureList.h"
#include "../OrvaFtpServer/records/FailureFields.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"

namespace {

// The request kinds by their command-line names, in the records' order.
const char* const KINDS[] = {"connect", "login", "download", "upload", "delete", "rename", "logout", "other"};
constexpr int KIND_COUNT = 8;

int kindOf(const std::string& name)
{
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (name == KINDS[kind]) return kind;
    refuseInput("the kind must be one of connect, login, download, upload, delete, rename, logout, other: " + name);
}

const char* kindName(int kind)
{
    return kind >= 0 && kind < KIND_COUNT ? KINDS[kind] : "?";
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "rule list");
    const DataFailureList rules = tree.readFailures();
    std::printf("%-4s %-8s %-9s %-6s %-16s %s\n", "ID", "STATE", "KIND", "REPLY", "NAME", "CONDITIONS");
    for (const DataFailure& rule : rules.getList()) {
        std::string conditions;
        if (!rule.getCondUserName().empty()) conditions += "user=" + toTerminal(rule.getCondUserName()) + " ";
        if (!rule.getCondIpAddress().empty()) conditions += "address=" + toTerminal(rule.getCondIpAddress()) + " ";
        if (!rule.getMethod().empty()) conditions += "method=" + toTerminal(rule.getMethod()) + " ";
        if (!rule.getOption().empty()) conditions += "option=" + toTerminal(rule.getOption()) + " ";
        const std::string reply =
            rule.getResponseType() == DataFailure::RESPONSE_NONE ? "none" : std::to_string(rule.getCode());
        std::printf("%-4d %-8s %-9s %-6s %-16s %s\n", rule.getId(), rule.isEnable() ? "enabled" : "disabled",
                    kindName(rule.getRequestType()), reply.c_str(), toTerminal(rule.getName()).c_str(),
                    conditions.c_str());
    }
    return 0;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    const char* usage = "rule add NAME KIND (--code CODE [--message TEXT] | --no-reply) [--user NAME] "
                        "[--address IP] [--method WORD] [--option TEXT] [--disabled]";
    arguments.expectPositional(3, usage);
    DataFailure rule;
    const std::string name = toRecordText(arguments.positional(1), "the rule name");
    if (name.empty()) refuseInput("the rule name is empty");
    rule.setName(name);
    rule.setRequestType(kindOf(arguments.positional(2)));
    rule.setEnable(!arguments.has("--disabled"));
    applyFieldOptions(arguments, FailureFields::all(), rule);
    std::string given;
    const bool hasCode = arguments.value("--code", given);
    if (hasCode == arguments.has("--no-reply")) refuseInput(std::string("give --code or --no-reply: ") + usage);
    rule.setResponseType(hasCode ? DataFailure::RESPONSE_REPLY : DataFailure::RESPONSE_NONE);
    const bool other = rule.getRequestType() == DataFailure::REQUEST_OTHER;
    if (arguments.value("--method", given) != other)
        refuseInput(other ? "the kind other needs --method WORD (the command it answers)"
                          : "--method belongs to the kind other");
    tree.beginEdit();
    DataFailureList rules = tree.readFailures();
    if (rules.add(rule) != 1) refuseFailure("no rule id is left");
    const int id = rule.getId();
    tree.writeFailures(rules);
    std::printf("rule %d added\n", id);
    tree.finishEdit();
    return 0;
}

int byId(AdminTree& tree, const AdminArguments& arguments, const char* action)
{
    arguments.expectPositional(2, (std::string("rule ") + action + " ID").c_str());
    const int id = toNumber(arguments.positional(1), 1, 2147483647, "the rule id");
    // A rule that is not there is bad input, also while a server with its
    // window holds the folder.
    if (tree.readFailures().findById(id).getId() != id) refuseInput("no rule " + std::to_string(id));
    tree.beginEdit();
    DataFailureList rules = tree.readFailures();
    DataFailure rule = rules.findById(id);
    if (rule.getId() != id) refuseInput("no rule " + std::to_string(id));
    if (std::string(action) == "remove") {
        rules.remove(id);
    } else {
        rule.setEnable(std::string(action) == "enable");
        rules.update(id, rule);
    }
    tree.writeFailures(rules);
    std::printf("rule %d %s\n", id, std::string(action) == "remove" ? "removed" : (std::string(action) + "d").c_str());
    tree.finishEdit();
    return 0;
}

}  // namespace

int runRule(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, fieldOptions(FailureFields::all()), {"--no-reply", "--disabled"});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin rule list|add|remove|enable|disable ...");
    const std::string& action = arguments.positional(0);
    if (action == "list") return list(tree, arguments);
    if (action == "add") return add(tree, arguments);
    if (action == "remove" || action == "enable" || action == "disable") return byId(tree, arguments, action.c_str());
    refuseInput("unknown rule action " + action);
}
