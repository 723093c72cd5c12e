// rule list | add | change | move | remove | enable | disable
#include <cstdio>

#include "../OrvaFtpServer/administration/RuleOperations.h"
#include "../OrvaFtpServer/records/DataFailureList.h"
#include "../OrvaFtpServer/records/FailureFields.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminVersions.h"
#include "AdminValues.h"

namespace {

// Turns the words of the rule command into a RuleEdit or a single small change and gets it
// applied. A running server is offered the change first, as JSON members built by membersOf; when
// there is none, or forwardEdit returns false, RuleOperations makes it on the tree. A version from
// --if-version takes either road, as an If-Match value or as an argument to the operation. Listing
// reads the rules through the tree and does not ask the server.
const char* const ADD_USAGE = "rule add NAME KIND (--code CODE [--message TEXT] | --no-reply) [--user NAME] "
                              "[--address IP] [--method WORD] [--option TEXT] [--disabled]";

// Prints one row per rule under a header with the same column widths, so a width changed in one
// printf must be changed in the other. Conditions that are empty are left out: a rule for user ann
// at version 3 shows "user=ann version=3".
int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "rule list");
    const DataFailureList rules = tree.readFailures();
    std::printf("%-4s %-8s %-9s %-6s %-16s %s\n", "ID", "STATE", "KIND", "REPLY", "NAME", "CONDITIONS");
    // Each rule's version (what --if-version names) closes its conditions.
    for (const DataFailure& rule : rules.getList()) {
        std::string conditions;
        if (!rule.getCondUserName().empty()) conditions += "user=" + toTerminal(rule.getCondUserName()) + " ";
        if (!rule.getCondIpAddress().empty()) conditions += "address=" + toTerminal(rule.getCondIpAddress()) + " ";
        if (!rule.getMethod().empty()) conditions += "method=" + toTerminal(rule.getMethod()) + " ";
        if (!rule.getOption().empty()) conditions += "option=" + toTerminal(rule.getOption()) + " ";
        conditions += "version=" + std::to_string(rule.getVersion());
        // A rule that sends no reply has no code worth showing, so the column says "none" in its
        // place.
        const std::string reply =
            rule.getResponseType() == DataFailure::RESPONSE_NONE ? "none" : std::to_string(rule.getCode());
        std::printf("%-4d %-8s %-9s %-6s %-16s %s\n", rule.getId(), rule.isEnable() ? "enabled" : "disabled",
                    RuleOperations::kindName(rule.getRequestType()), reply.c_str(), toTerminal(rule.getName()).c_str(),
                    conditions.c_str());
    }
    return 0;
}

// The options of the rule's fields, --no-reply and --disabled as given.
RuleEdit editOf(const AdminArguments& arguments)
{
    // In this table an adminKey carries its own dashes, unlike the hooks table: the whole key is
    // looked up among the arguments, and + 2 skips the dashes for the edit, so "--code" is given
    // as "code". The null test has to come first, since some rows may have no option.
    RuleEdit edit;
    for (const RecordField<DataFailure>& field : FailureFields::all()) {
        std::string word;
        if (field.row.adminKey != nullptr && arguments.value(field.row.adminKey, word))
            edit.give(field.row.adminKey + 2, word);
    }
    // --disabled is left to the callers, because add turns its absence into enabled while change
    // leaves the state unset.
    edit.noReply = arguments.has("--no-reply");
    return edit;
}

// An edit as the admin API's members.
nlohmann::json membersOf(const RuleEdit& edit)
{
    // Only what was set becomes a member. The tests on the optional fields ask whether a value is
    // present, not what it is, so enabled set to false is still sent as "enabled": false. The
    // version and the usage text are not members; the version travels as the If-Match value.
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [key, word] : edit.options) body[key] = word;
    if (edit.name) body["name"] = *edit.name;
    if (edit.kind) body["kind"] = *edit.kind;
    if (edit.noReply) body["no_reply"] = true;
    if (edit.enabled) body["enabled"] = *edit.enabled;
    if (edit.position) body["position"] = *edit.position;
    return body;
}

// The ID is the word as typed, not yet checked as a number, so it is escaped before it joins the
// path; 7 gives "/rules/7".
std::string ruleTarget(const std::string& id)
{
    return "/rules/" + escapeQueryValue(id);
}

// Name and kind are positional words here, not options as in change. The enabled state is always
// set, so a new rule's state never rests on a default elsewhere.
int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(3, ADD_USAGE);
    RuleEdit edit = editOf(arguments);
    edit.name = arguments.positional(1);
    edit.kind = arguments.positional(2);
    edit.enabled = !arguments.has("--disabled");
    edit.usage = ADD_USAGE;
    if (serverRuns(tree)) {
        // Checked before the request so that a bad edit is refused here with the command's own
        // usage text at hand, which the JSON body does not carry.
        require(RuleOperations::checkAdd(edit));
        if (forwardEdit(tree, "POST", "/rules", membersOf(edit))) return 0;
    }
    int id = 0;
    require(RuleOperations::add(tree, edit, id));
    return 0;
}

// rule change ID [--name NAME] [--kind KIND] [options] [--enable|--disabled]
int change(AdminTree& tree, const AdminArguments& arguments)
{
    // Builds an edit of only the fields named on the command line; name, kind and state stay unset
    // unless their options are given.
    arguments.expectPositional(2, "rule change ID [--name NAME] [--kind KIND] [--code CODE | --no-reply] "
                                  "[--message TEXT] [--user NAME] [--address IP] [--method WORD] [--option TEXT]");
    RuleEdit edit = editOf(arguments);
    std::string word;
    if (arguments.value("--name", word)) edit.name = word;
    if (arguments.value("--kind", word)) edit.kind = word;
    if (arguments.has("--disabled")) edit.enabled = false;
    // Tested without regard to the version, so "rule change 4 --if-version 2" alone is refused: a
    // version is a condition on a change and not a change itself.
    if (!edit.name && !edit.kind && !edit.enabled && edit.options.empty() && !edit.noReply)
        refuseInput("rule change needs an option of the rule (see --help)");
    edit.version = ifVersionOf(arguments);
    if (serverRuns(tree) &&
        forwardEdit(tree, "PATCH", ruleTarget(arguments.positional(1)), membersOf(edit), ifMatchOf(edit.version)))
        return 0;
    require(RuleOperations::change(tree, arguments.positional(1), edit));
    return 0;
}

// Serves remove, enable and disable. Any action other than "remove" is taken as a switch of the
// state, on for "enable" and off for everything else, so runRule must pass only these three words.
int byId(AdminTree& tree, const AdminArguments& arguments, const std::string& action)
{
    arguments.expectPositional(2, ("rule " + action + " ID").c_str());
    const std::string target = ruleTarget(arguments.positional(1));
    const std::optional<int> version = ifVersionOf(arguments);
    const std::string ifMatch = ifMatchOf(version);
    // The conditional sends exactly one request: a DELETE without a body, or a PATCH whose nested
    // braces make a JSON object with the one member "enabled".
    if (serverRuns(tree) &&
        (action == "remove" ? forwardEdit(tree, "DELETE", target, nullptr, ifMatch)
                            : forwardEdit(tree, "PATCH", target, {{"enabled", action == "enable"}}, ifMatch)))
        return 0;
    if (action == "remove") {
        require(RuleOperations::remove(tree, arguments.positional(1), version));
    } else {
        require(RuleOperations::setEnabled(tree, arguments.positional(1), action == "enable", version));
    }
    return 0;
}

}  // namespace

int runRule(AdminTree& tree, const std::vector<std::string>& words)
{
    // A change may also name the rule's name and kind anew.
    std::set<std::string> valued = fieldOptions(FailureFields::all());
    valued.insert("--if-version");
    // The options must be known before the words are parsed, so the action is peeked at here.
    // --name and --kind are accepted for change alone, as add takes both as positional words.
    if (!words.empty() && words.front() == "change") valued.insert({"--name", "--kind"});
    const AdminArguments arguments(words, valued, {"--no-reply", "--disabled"});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin rule list|add|change|move|remove|enable|disable ...");
    const std::string& action = arguments.positional(0);
    // --if-version is in the set shared by all actions, so the two that have no version to compare
    // must refuse it by hand.
    if ((action == "list" || action == "add") && arguments.has("--if-version"))
        refuseInput("--if-version belongs to rule change, move, remove, enable and disable");
    if (action == "list") return list(tree, arguments);
    if (action == "add") return add(tree, arguments);
    if (action == "change") return change(tree, arguments);
    // A move is a PATCH with only a position, sent as the word that was typed;
    // RuleOperations::move gets the same word when the change is made here.
    if (action == "move") {
        arguments.expectPositional(3, "rule move ID POSITION");
        const std::optional<int> version = ifVersionOf(arguments);
        if (serverRuns(tree) && forwardEdit(tree, "PATCH", ruleTarget(arguments.positional(1)),
                                            {{"position", arguments.positional(2)}}, ifMatchOf(version)))
            return 0;
        require(RuleOperations::move(tree, arguments.positional(1), arguments.positional(2), version));
        return 0;
    }
    if (action == "remove" || action == "enable" || action == "disable") return byId(tree, arguments, action);
    refuseInput("unknown rule action " + action);
}
