#include "AdminAccountPolicy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <vector>

#include "../OrvaFtpServer/records/AccountFields.h"
#include "../OrvaFtpServer/records/AccountShown.h"
#include "../OrvaFtpServer/records/ConfigSettings.h"
#include "../OrvaFtpServer/records/HomeFolder.h"
#include "AdminApiClient.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "orva3/file/FileSystemRoot.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/sftp/SshKeys.h"

using orva3::session::SessionPolicy;
using orva3::sftp::SshKeys;

const char* const ALLOW_OPTION = "--allow";
const char* const FOLDER_RULE_OPTION = "--folder-rule";
const char* const ADD_KEY_OPTION = "--add-key";
const char* const REMOVE_KEY_OPTION = "--remove-key";

namespace {

int operationsOf(const std::string& words, const char* what)
{
    int operations = 0;
    if (!SessionPolicy::parse(words, operations))
        refuseInput(std::string(what) + " takes list, download, upload, overwrite, append, delete, rename, mkdir, "
                                        "rmdir or none, separated by commas: " + toTerminal(words));
    return operations;
}

// The public keys a --add-key names: a file of OpenSSH public key lines,
// or standard input for "-". Read once, however often the options are
// applied (checked first, then applied to the account).
const std::vector<SshKeys::Facts>& keysOf(const std::string& source)
{
    static std::map<std::string, std::vector<SshKeys::Facts>> read;
    const auto known = read.find(source);
    if (known != read.end()) return known->second;
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(source, std::ios::binary);
        if (!file) refuseInput("--add-key: cannot read " + source);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::vector<SshKeys::Facts> keys;
    std::string reason;
    if (!SshKeys::readPublicKeys(text, keys, reason)) refuseInput("--add-key " + source + ": " + reason);
    if (keys.empty()) refuseInput("--add-key " + source + ": no public key in it");
    return read[source] = keys;
}

// The account's keys with those added and removed; a key held already is
// not added twice, a fingerprint it does not hold is refused.
void applyKeyOptions(const AdminArguments& arguments, DataAccount& account)
{
    const std::vector<std::string> added = arguments.every(ADD_KEY_OPTION);
    const std::vector<std::string> removed = arguments.every(REMOVE_KEY_OPTION);
    if (added.empty() && removed.empty()) return;
    std::vector<SshKeys::Facts> keys;
    std::string reason;
    SshKeys::readPublicKeys(account.getLimits().sshKeys, keys, reason);
    for (const std::string& source : added)
        for (const SshKeys::Facts& key : keysOf(source))
            if (std::none_of(keys.begin(), keys.end(),
                             [&key](const SshKeys::Facts& held) { return held.fingerprint == key.fingerprint; }))
                keys.push_back(key);
    for (const std::string& fingerprint : removed) {
        const std::size_t before = keys.size();
        std::erase_if(keys, [&fingerprint](const SshKeys::Facts& held) { return held.fingerprint == fingerprint; });
        // The options are checked on an empty account first: only a real
        // account's keys say whether it holds the key.
        if (keys.size() == before && !account.getName().empty())
            refuseInput("--remove-key: the account holds no key " + toTerminal(fingerprint));
    }
    std::string lines;
    for (const SshKeys::Facts& key : keys) lines += key.line + "\n";
    account.limits().sshKeys = lines;
}

}  // namespace

bool anyPolicyOption(const AdminArguments& arguments)
{
    std::string given;
    return arguments.value(ALLOW_OPTION, given) || arguments.value(FOLDER_RULE_OPTION, given) ||
           arguments.value(ADD_KEY_OPTION, given) || arguments.value(REMOVE_KEY_OPTION, given);
}

void applyPolicyOptions(const AdminArguments& arguments, DataAccount& account)
{
    std::string words;
    if (arguments.value(ALLOW_OPTION, words)) {
        std::string deny;
        if (arguments.value("--deny", deny)) refuseInput("--deny and --allow name the same set: give one of them");
        account.setPermission(SessionPolicy::ALL_OPERATIONS & ~operationsOf(words, "--allow"));
    }
    applyKeyOptions(arguments, account);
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

namespace {

// The home's usage as the server would count it, the home found beneath
// the root's descriptor as a login finds it; false when it does not open.
bool measureHome(AdminTree& tree, const DataAccount& account, std::int64_t& bytes, std::int64_t& files)
{
    const std::string root = tree.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    std::string homeText;
    const std::string home = HomeFolder::path(root, account.getUserDir(), account.getName(), homeText);
    orva3::file::RootDescriptor folder;
    return HomeFolder::open(root, home, folder) == HomeFolder::Found::OPENED &&
           orva3::file::FileSystemRoot::measureFolder(folder, bytes, files);
}

}  // namespace

int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name)
{
    arguments.expectPositional(2, "account show NAME");
    const DataAccountList accounts = tree.readAccounts();
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    const DataAccount account = accounts.findByName(name);
    std::printf("name: %s\n", toTerminal(account.getName()).c_str());
    std::printf("status: %s\n", AccountShown::statusText(account));
    for (const AccountShown::Field& field : AccountShown::fields(account)) {
        if (field.key == AccountShown::FOLDER_RULE_KEY) {
            for (const SessionPolicy::FolderRule& rule : AccountShown::folderRules(account))
                std::printf("%s: %s=%s\n", field.key.c_str(), toTerminal(rule.path).c_str(),
                            SessionPolicy::format(rule.allowed).c_str());
            continue;
        }
        if (std::strcmp(field.row->element, "sshKeys") == 0) {
            // One line a key: its type, its fingerprint, its comment.
            std::vector<SshKeys::Facts> keys;
            std::string reason;
            SshKeys::readPublicKeys(account.getLimits().sshKeys, keys, reason);
            for (const SshKeys::Facts& key : keys)
                std::printf("ssh-key: %s %s%s%s\n", key.type.c_str(), key.fingerprint.c_str(),
                            key.comment.empty() ? "" : " ", key.comment.c_str());
            continue;
        }
        const bool noneDenied = field.key == "deny" && field.value.text.empty();
        std::printf("%s: %s\n", field.key.c_str(), noneDenied ? "none" : showValue(*field.row, field.value).c_str());
    }
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    if (measureHome(tree, account, bytes, files)) {
        std::printf("usage-bytes: %lld\nusage-files: %lld\n", static_cast<long long>(bytes),
                    static_cast<long long>(files));
    } else {
        std::printf("usage-bytes: -\nusage-files: -\n");
    }
    return 0;
}

int rescanAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name)
{
    arguments.expectPositional(2, "account rescan NAME");
    const DataAccountList accounts = tree.readAccounts();
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    AdminApiAnswer answer;
    if (askRunningServer(tree, "POST", "/accounts/" + escapeQueryValue(toTerminal(name)) + "/rescan", answer)) {
        if (answer.status != 200) {
            const nlohmann::json& why = answer.body["error"];
            refuseFailure("the server refused: " +
                          (why.is_string() ? why.get<std::string>() : "status " + std::to_string(answer.status)));
        }
        const nlohmann::json& usage = answer.body["usage"];
        const nlohmann::json& before = answer.body["before"];
        std::printf("usage-bytes: %lld\nusage-files: %lld\n", usage.value("bytes", 0LL), usage.value("files", 0LL));
        if (!answer.body.value("kept", false)) {
            std::printf("the server keeps no count for %s: it has no quota\n", toTerminal(name).c_str());
        } else if (before.is_object()) {
            std::printf("the server's count corrected from %lld bytes in %lld files\n", before.value("bytes", 0LL),
                        before.value("files", 0LL));
        } else {
            std::printf("the server's count set\n");
        }
        return 0;
    }
    // No server runs: nothing is kept to correct; a login counts afresh.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    if (!measureHome(tree, accounts.findByName(name), bytes, files))
        refuseFailure("the home of " + toTerminal(name) + " does not open");
    std::printf("usage-bytes: %lld\nusage-files: %lld\nno server runs: the first login counts the home again\n",
                static_cast<long long>(bytes), static_cast<long long>(files));
    return 0;
}
