// hooks list | add ... | remove ID | test ID [--event KIND] [--path PATH] [--account NAME]:
// the data folder's hooks file (cnf/hooks.xml), whose rows (HookFields)
// are this command's options; a running service takes a change at once
// (it reloads). test runs the hook's action once, here, on a made-up event,
// and says what came of it.
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "../OrvaFtpServer/hooks/HookAction.h"
#include "../OrvaFtpServer/hooks/HookFields.h"
#include "../OrvaFtpServer/hooks/HooksFile.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"

namespace {

std::vector<SettingsRecord> readHooks(AdminTree& tree)
{
    HooksFile::Read read = HooksFile::read(tree.getDataDir());
    if (read.broken) refuseFailure(toTerminal(HooksFile::pathIn(tree.getDataDir())) + " is not a hooks file");
    for (const std::string& why : read.refusals) std::fprintf(stderr, "orva-ftpd-admin: left out: %s\n", toTerminal(why).c_str());
    return read.hooks;
}

void writeHooks(AdminTree& tree, const std::vector<SettingsRecord>& hooks)
{
    if (!HooksFile::write(tree.getDataDir(), hooks))
        refuseFailure("the hooks file cannot be written: " + toTerminal(HooksFile::pathIn(tree.getDataDir())));
}

long long idOf(const std::string& word)
{
    return toNumber(word, 1, 1000000000, "the hook's number");
}

std::vector<SettingsRecord>::iterator find(std::vector<SettingsRecord>& hooks, long long id)
{
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->getNumber(HookFields::ID) == id) return it;
    refuseInput("no hook " + std::to_string(id) + " (see hooks list)");
}

int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks list [--json]");
    const SettingsFile& table = HookFields::table();
    const std::vector<SettingsRecord> hooks = readHooks(tree);
    if (arguments.has("--json")) {
        nlohmann::json all = nlohmann::json::array();
        for (const SettingsRecord& hook : hooks) {
            nlohmann::json one;
            for (std::size_t i = 0; i < table.rows.size(); ++i) {
                const SettingRow& row = table.rows[i];
                const SettingValue value = hook.get(static_cast<int>(i));
                if (row.type == SettingType::NUMBER) {
                    one[row.element] = value.number;
                } else if (row.type == SettingType::SWITCH) {
                    one[row.element] = value.number != 0;
                } else {
                    one[row.element] = toTerminal(value.text);
                }
            }
            all.push_back(one);
        }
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
    const SettingsFile& table = HookFields::table();
    SettingsRecord hook(table);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SettingRow& row = table.rows[i];
        if (row.adminKey == nullptr) continue;
        std::string word;
        if (row.type == SettingType::SWITCH) {
            hook.setOn(static_cast<int>(i), arguments.has(std::string("--") + row.adminKey));
        } else if (arguments.value(std::string("--") + row.adminKey, word)) {
            // Paths are the disk's: the records hold their Shift_JIS form.
            hook.set(static_cast<int>(i), parseValue(row, word));
        }
    }
    const std::string why = HooksFile::refusal(hook);
    if (!why.empty()) refuseInput(why);
    const std::string secretFile = hook.getText(HookFields::SECRET_FILE);
    if (!secretFile.empty()) {
        std::string secret;
        std::string reason;
        if (!HookAction::readSecret(toTerminal(secretFile), secret, reason)) refuseInput(reason);
    }
    tree.beginEdit();
    std::vector<SettingsRecord> hooks = readHooks(tree);
    long long id = 1;
    for (const SettingsRecord& each : hooks) id = std::max(id, each.getNumber(HookFields::ID) + 1);
    hook.setNumber(HookFields::ID, id);
    hooks.push_back(hook);
    writeHooks(tree, hooks);
    std::printf("hook %lld added\n", id);
    tree.finishEdit();
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks remove ID");
    const long long id = idOf(arguments.positional(1));
    tree.beginEdit();
    std::vector<SettingsRecord> hooks = readHooks(tree);
    hooks.erase(find(hooks, id));
    writeHooks(tree, hooks);
    std::printf("hook %lld removed\n", id);
    tree.finishEdit();
    return 0;
}

int test(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks test ID [--event KIND] [--account NAME] [--path PATH]");
    std::vector<SettingsRecord> hooks = readHooks(tree);
    const Hook hook = HooksFile::hookOf(*find(hooks, idOf(arguments.positional(1))));
    orva3::session::Event event;
    std::string word;
    if (arguments.value("--event", word)) {
        if (!orva3::session::kindOfName(word, event.kind)) refuseInput("no such event: " + word);
    } else if (!hook.events.empty()) {
        event.kind = hook.events.front();
    }
    event.time = std::time(nullptr);
    event.node = "test";
    event.protocol = "ftp";
    event.listener = "ftp";
    event.account = arguments.value("--account", word) ? word : (hook.account.empty() ? "test" : hook.account);
    event.user = event.account;
    event.address = "192.0.2.1";
    event.port = 40000;
    event.path = arguments.value("--path", word) ? word : "/test.txt";
    event.request = "TEST";
    event.reason = "a test of the hook";
    const HookAction::Outcome outcome = HookAction::run(hook, event);
    if (!outcome.output.empty()) std::printf("%s%s", outcome.output.c_str(), outcome.output.back() == '\n' ? "" : "\n");
    if (outcome.result == HookAction::Result::OK) {
        std::printf("hook %lld: ok\n", hook.id);
        return 0;
    }
    refuseFailure("hook " + std::to_string(hook.id) + ": " + outcome.detail);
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
