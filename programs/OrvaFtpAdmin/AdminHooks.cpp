// hooks list | add ... | remove ID | test ID [--event KIND] [--path PATH] [--account NAME]:
// the data folder's hooks file (cnf/hooks.xml), whose rows (HookFields)
// are this command's options, through the administration library's hook
// operations (HookOperations.h); a running server takes a change at once
// (AdminForward.h). test runs the hook's action once, here, on a made-up event,
// and says what came of it.
#include <cstdio>

#include "../OrvaFtpServer/administration/HookOperations.h"
#include "../OrvaFtpServer/hooks/HookFields.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

std::vector<SettingsRecord> readHooks(AdminTree& tree)
{
    std::vector<SettingsRecord> hooks;
    require(HookOperations::list(tree, hooks));
    return hooks;
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks list [--json]");
    const SettingsFile& table = HookFields::table();
    const std::vector<SettingsRecord> hooks = readHooks(tree);
    if (arguments.has("--json")) {
        nlohmann::json all = nlohmann::json::array();
        for (const SettingsRecord& hook : hooks) all.push_back(HookOperations::toJson(hook));
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    if (hooks.empty()) std::printf("no hooks\n");
    for (const SettingsRecord& hook : hooks) {
        const std::string pre = hook.getText(HookFields::PRE);
        std::printf("%lld  %s", hook.getNumber(HookFields::ID),
                    pre.empty() ? toTerminal(hook.getText(HookFields::EVENTS)).c_str() : ("pre " + pre).c_str());
        for (int row : {HookFields::ACCOUNT, HookFields::PATH}) {
            if (!hook.getText(row).empty())
                std::printf("  --%s %s", table.rows[row].adminKey, toTerminal(hook.getText(row)).c_str());
        }
        const bool command = !hook.getText(HookFields::COMMAND).empty();
        std::printf("  %s %s  --timeout %lld", command ? "--command" : "--url",
                    toTerminal(hook.getText(command ? HookFields::COMMAND : HookFields::URL)).c_str(),
                    hook.getNumber(HookFields::TIMEOUT));
        if (!pre.empty()) std::printf("  --on-timeout %s", hook.getText(HookFields::ON_TIMEOUT).c_str());
        if (!command) {
            std::printf("  --retries %lld", hook.getNumber(HookFields::RETRIES));
            if (hook.isOn(HookFields::INSECURE)) std::printf("  --insecure");
            if (!hook.getText(HookFields::SECRET_FILE).empty())
                std::printf("  --secret-file %s", toTerminal(hook.getText(HookFields::SECRET_FILE)).c_str());
        }
        std::printf("\n");
    }
    return 0;
}

std::set<std::string> valuedOptions()
{
    std::set<std::string> options;
    for (const SettingRow& row : HookFields::table().rows)
        if (row.adminKey != nullptr && row.type != SettingType::SWITCH) options.insert(std::string("--") + row.adminKey);
    return options;
}

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks add (--events LIST | --pre upload|login) (--command PATH | --url URL) ...");
    HookEdit edit;
    for (const SettingRow& row : HookFields::table().rows) {
        if (row.adminKey == nullptr) continue;
        const std::string option = std::string("--") + row.adminKey;
        std::string word;
        if (row.type == SettingType::SWITCH) {
            if (arguments.has(option)) edit.give(row.element, "on");
        } else if (arguments.value(option, word)) {
            edit.give(row.element, word);
        }
    }
    if (serverRuns(tree)) {
        // The server takes absolute paths only: a relative one is this
        // command's working folder's.
        nlohmann::json body = nlohmann::json::object();
        const SettingsFile& table = HookFields::table();
        for (const auto& [element, word] : edit.words)
            body[element] = AdminWords::absoluteWord(table.rows[table.rowOfElement(element)], word);
        if (forwardEdit(tree, "POST", "/hooks", body)) return 0;
    }
    long long id = 0;
    require(HookOperations::add(tree, edit, id));
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks remove ID");
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", "/hooks/" + escapeQueryValue(arguments.positional(1)), nullptr))
        return 0;
    require(HookOperations::remove(tree, arguments.positional(1)));
    return 0;
}

int test(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks test ID [--event KIND] [--account NAME] [--path PATH]");
    HookTrial trial;
    std::string word;
    if (arguments.value("--event", word)) trial.event = word;
    if (arguments.value("--account", word)) trial.account = word;
    if (arguments.value("--path", word)) trial.path = word;
    HookAction::Outcome outcome;
    require(HookOperations::test(tree, arguments.positional(1), trial, outcome));
    if (!outcome.output.empty()) std::printf("%s%s", outcome.output.c_str(), outcome.output.back() == '\n' ? "" : "\n");
    if (outcome.result == HookAction::Result::OK) {
        std::printf("hook %lld: ok\n", std::stoll(arguments.positional(1)));
        return 0;
    }
    refuseFailure("hook " + std::to_string(std::stoll(arguments.positional(1))) + ": " + outcome.detail);
}

}  // namespace

int runHooks(AdminTree& tree, const std::vector<std::string>& words)
{
    if (words.empty()) refuseInput("hooks list | add | remove | test (see orva-ftpd-admin --help)");
    const std::string& verb = words.front();
    if (verb == "list") return list(tree, AdminArguments(words, {}, {"--json"}));
    if (verb == "add") return add(tree, AdminArguments(words, valuedOptions(), {"--insecure"}));
    if (verb == "remove") return remove(tree, AdminArguments(words, {}, {}));
    if (verb == "test") return test(tree, AdminArguments(words, {"--event", "--account", "--path"}, {}));
    refuseInput("unknown hooks command " + verb + " (see orva-ftpd-admin --help)");
}
