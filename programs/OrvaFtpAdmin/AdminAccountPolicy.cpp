#include "AdminAccountPolicy.h"

#include <cstdio>

#include "../OrvaFtpServer/records/AccountFields.h"
#include "../OrvaFtpServer/records/ConfigSettings.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "orva3/UtilityString.h"
#include "orva3/file/FileSystemRoot.h"
#include "orva3/net/SessionPolicy.h"

using orva3::net::SessionPolicy;

const char* const ALLOW_OPTION = "--allow";
const char* const FOLDER_RULE_OPTION = "--folder-rule";

namespace {

int operationsOf(const std::string& words, const char* what)
{
    int operations = 0;
    if (!SessionPolicy::parse(words, operations))
        refuseInput(std::string(what) + " takes list, download, upload, overwrite, append, delete, rename, mkdir, "
                                        "rmdir or none, separated by commas: " + toTerminal(words));
    return operations;
}

}  // namespace

bool anyPolicyOption(const AdminArguments& arguments)
{
    std::string given;
    return arguments.value(ALLOW_OPTION, given) || arguments.value(FOLDER_RULE_OPTION, given);
}

void applyPolicyOptions(const AdminArguments& arguments, DataAccount& account)
{
    std::string words;
    if (arguments.value(ALLOW_OPTION, words)) {
        std::string deny;
        if (arguments.value("--deny", deny)) refuseInput("--deny and --allow name the same set: give one of them");
        account.setPermission(SessionPolicy::ALL_OPERATIONS & ~operationsOf(words, "--allow"));
    }
    const std::vector<std::string> given = arguments.every(FOLDER_RULE_OPTION);
    if (given.empty()) return;
    std::vector<SessionPolicy::FolderRule> rules = SessionPolicy::readRules(account.getLimits().folderRules);
    for (const std::string& utf8 : given) {
        const std::string rule = toRecordText(utf8, "the folder rule");
        const std::size_t equals = rule.rfind('=');
        if (equals == std::string::npos) refuseInput("--folder-rule takes PATH=OPS: " + utf8);
        const std::string path = SessionPolicy::rulePath(rule.substr(0, equals));
        if (path.empty()) refuseInput("--folder-rule needs a folder below the home without . or .. steps: " + utf8);
        const std::string operations = rule.substr(equals + 1);
        std::erase_if(rules, [&path](const SessionPolicy::FolderRule& kept) { return kept.path == path; });
        // "PATH=" takes the folder's rule away; "PATH=none" allows nothing there.
        if (!operations.empty()) rules.push_back({path, operationsOf(operations, "--folder-rule")});
    }
    account.limits().folderRules = SessionPolicy::writeRules(rules);
}

void applyAnonymousDefault(const AdminArguments& arguments, DataAccount& account)
{
    std::string given;
    if (arguments.value("--deny", given) || arguments.value(ALLOW_OPTION, given)) return;
    account.setPermission(AccountFields::anonymousDenied());
}

int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name)
{
    arguments.expectPositional(2, "account show NAME");
    const DataAccountList accounts = tree.readAccounts();
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    const DataAccount account = accounts.findByName(name);
    std::printf("name: %s\n", toTerminal(account.getName()).c_str());
    std::printf("status: %s\n", account.getStatus() == 1 ? "enabled" : "disabled");
    for (const RecordField<DataAccount>& field : AccountFields::all()) {
        const SettingRow& row = field.row;
        if (row.adminKey == nullptr) continue;
        const std::string key = std::string(row.adminKey).substr(2);
        if (std::string(row.element) == "permission") {
            std::printf("%s: %s\n", key.c_str(), SessionPolicy::format(account.getPermission()).c_str());
            continue;
        }
        std::printf("%s: %s\n", key.c_str(), showValue(row, SettingRows::fromFile(row, field.get(account))).c_str());
    }
    for (const SessionPolicy::FolderRule& rule : SessionPolicy::readRules(account.getLimits().folderRules))
        std::printf("folder-rule: %s=%s\n", toTerminal(rule.path).c_str(), SessionPolicy::format(rule.allowed).c_str());

    // The home as the server joins it below its root.
    std::string home = orva3::UtilityString::replaceAll(account.getUserDir(), "${user}", account.getName());
    home = orva3::UtilityString::replaceAll(home, "/", "\\");
    std::string root = tree.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    while (!root.empty() && root.back() == '\\') root.pop_back();
    orva3::file::FileSystemRoot folder;
    folder.setRoot(root + (home.empty() || home.front() == '\\' ? "" : "\\") + home);
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    if (folder.measureRoot(bytes, files)) {
        std::printf("usage-bytes: %lld\nusage-files: %lld\n", static_cast<long long>(bytes),
                    static_cast<long long>(files));
    } else {
        std::printf("usage-bytes: -\nusage-files: -\n");
    }
    return 0;
}
