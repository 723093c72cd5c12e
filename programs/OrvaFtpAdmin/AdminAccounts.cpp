// account list | show | rescan | add | change | enable | disable | remove | password
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "../OrvaFtpServer/administration/AccountOperations.h"
#include "../OrvaFtpServer/administration/AccountOptions.h"
#include "../OrvaFtpServer/records/DataAccountList.h"
#include "../OrvaFtpServer/records/TotpKey.h"
#include "AdminAccountPolicy.h"
#include "AdminArguments.h"
#include "AdminApiClient.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminTotp.h"
#include "AdminVersions.h"
#include "PasswordInput.h"

using AccountOperations::accountName;

namespace {

// What --add-key names: a file of OpenSSH public key lines, or standard
// input for "-" (the table takes the lines themselves, as the API gives
// them).
std::string publicKeysFrom(const std::string& source)
{
    std::string text;
    // Standard input is read to its end here, so nothing that runs later in the same command can
    // read from it. A file goes through the same kind of read, opened as binary so that its bytes
    // arrive unchanged.
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return text;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) refuseInput("--add-key: cannot read " + source);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return text;
}

// The account options of the table the command line takes, as given.
AccountEdit editOf(const AdminArguments& arguments, bool adding)
{
    // Checked before the loop below reads a key source: the keys would drain standard input and
    // leave no password for typedOnce to read.
    const std::vector<std::string> keySources = arguments.every("--add-key");
    if (arguments.has("--password-stdin") && std::find(keySources.begin(), keySources.end(), "-") != keySources.end())
        refuseInput("--add-key - and --password-stdin both read standard input: give the keys in a file");
    AccountEdit edit;
    edit.name = arguments.positional(1);
    // The table decides which options exist, so a new command line option needs no line here
    // unless its word needs converting, as add-key's does. An option given twice is given to the
    // edit twice, in command line order.
    for (const AccountOption& option : AccountOptions::all()) {
        if (!option.onCommandLine) continue;
        for (const std::string& word : arguments.every("--" + option.key))
            edit.give(option.key, option.key == "add-key" ? publicKeysFrom(word) : word);
    }
    // A second factor enrolled: a new key, made here so that it can be
    // shown once whoever writes it (the running server or this command).
    if (arguments.has("--totp-enroll") && arguments.has("--totp-remove"))
        refuseInput("--totp-enroll and --totp-remove: give one of them");
    // Given after the table's loop, so the new key is the last totp-secret value in the edit;
    // change relies on that when it shows the key.
    if (arguments.has("--totp-enroll")) {
        const std::string key = TotpKey::make();
        if (key.empty()) refuseFailure("no random bytes for a second factor's key");
        edit.give("totp-secret", key);
    }
    // Removal travels as a totp-secret that is given but empty, which differs from an edit that
    // does not mention it.
    if (arguments.has("--totp-remove")) edit.give("totp-secret", "");
    std::string newName;
    if (arguments.value("--name", newName)) edit.rename = newName;
    // Set for a new account only; on a change the edit carries no status from here, and setStatus
    // is the way to switch it.
    if (adding) edit.enabled = !arguments.has("--disabled");
    edit.makeHome = arguments.has("--make-dir");
    if (!adding) edit.version = ifVersionOf(arguments);
    return edit;
}

// Reads the records directly, whether or not a server runs. Status 1 prints as enabled and any
// other value as disabled.
int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "account list");
    const DataAccountList accounts = tree.readAccounts();
    std::printf("%-20s %-8s %-24s %s\n", "NAME", "STATUS", "FOLDER", "LOGIN FOLDER");
    for (const DataAccount& account : accounts.getList())
        std::printf("%-20s %-8s %-24s %s\n", toTerminal(account.getName()).c_str(),
                    account.getStatus() == 1 ? "enabled" : "disabled", toTerminal(account.getUserDir()).c_str(),
                    toTerminal(account.getLoginDir()).c_str());
    return 0;
}

// The new password, asked for once whoever takes it (the running server or
// the command itself), kept in typed.
AccountOperations::PasswordSource typedOnce(const AdminArguments& arguments, std::string& typed)
{
    // The returned function holds typed by reference, so the caller's string must outlive it; the
    // flag is copied. The first call reads the password and later calls return the same text,
    // which lets a command that tried the server fall back to its own write without asking again.
    // An empty typed counts as not yet read.
    const bool fromStandardInput = arguments.has("--password-stdin");
    return [&typed, fromStandardInput] {
        if (typed.empty()) typed = readNewPassword(fromStandardInput);
        return typed;
    };
}

// The account's path in the admin API.
std::string accountTarget(const std::string& name, const char* after = "")
{
    // Escaping keeps the name within one path segment: "a/b" with after "/password" gives
    // /accounts/a%2Fb/password. The after part is appended as it stands, so it must already be
    // valid in a URL.
    return "/accounts/" + escapeQueryValue(name) + after;
}

// Tries the running server first and writes the records itself when no server runs or forwardEdit
// returns false. Both ways use the same edit and the same password source.
int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account add NAME --dir FOLDER [--login-dir FOLDER] [--disabled] [--password-stdin] [--make-dir]");
    const AccountEdit edit = editOf(arguments, true);
    std::string typed;
    const AccountOperations::PasswordSource password = typedOnce(arguments, typed);
    if (serverRuns(tree)) {
        // Checked ahead of password(), so that an edit this check refuses does not first make
        // someone type a password.
        require(AccountOperations::checkAdd(edit));
        nlohmann::json body = accountEditMembers(edit);
        body["name"] = edit.name;
        if (edit.makeHome) body["make_dir"] = true;
        // An anonymous account is sent without a password member, and on this path nobody is asked
        // for one. The name goes through accountName first, so the test sees the same form that
        // show and rescan look up.
        if (!AccountOperations::isAnonymous(accountName(edit.name))) body["password"] = password();
        if (forwardEdit(tree, "POST", "/accounts", body)) return 0;
    }
    require(AccountOperations::add(tree, edit, password));
    return 0;
}

// The edit is built once, a new second factor key included, so the server and the local path would
// store the same key.
int change(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account change NAME [--name NEW] [--dir FOLDER] [--login-dir FOLDER] [--make-dir]");
    const AccountEdit edit = editOf(arguments, false);
    if (edit.makeHome && !edit.given("folder-rule"))
        refuseInput("--make-dir on account change makes the folders of the --folder-rule options given with it");
    nlohmann::json body = accountEditMembers(edit);
    if (edit.makeHome) body["make_dir"] = true;
    // The local change runs in two cases: no server runs, or forwardEdit returns false. When it
    // returns true the records are left alone here, so the change is not made twice.
    if (!serverRuns(tree) || !forwardEdit(tree, "PATCH", accountTarget(edit.name), body, ifMatchOf(edit.version)))
        require(AccountOperations::change(tree, edit));
    // Comes after both paths, so a key is shown only once the change has gone through. back()
    // picks the key editOf gave last.
    if (arguments.has("--totp-enroll")) showEnrolment(edit.name, edit.every("totp-secret").back());
    return 0;
}

// Positional words include the action itself, hence two expected: word 0 is the action and word 1
// the name. The request carries the enabled member alone.
int setStatus(AdminTree& tree, const AdminArguments& arguments, bool enabled)
{
    arguments.expectPositional(2, enabled ? "account enable NAME" : "account disable NAME");
    const std::string& name = arguments.positional(1);
    const std::optional<int> version = ifVersionOf(arguments);
    if (serverRuns(tree) &&
        forwardEdit(tree, "PATCH", accountTarget(name), {{"enabled", enabled}}, ifMatchOf(version)))
        return 0;
    require(AccountOperations::setEnabled(tree, name, enabled, version));
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account remove NAME");
    const std::string& name = arguments.positional(1);
    const std::optional<int> version = ifVersionOf(arguments);
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", accountTarget(name), nullptr, ifMatchOf(version))) return 0;
    require(AccountOperations::remove(tree, name, version));
    return 0;
}

// The local password source hides this function's own name inside the body. The name is checked
// before password() runs, so a refusal there comes before any prompt.
int password(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account password NAME [--password-stdin]");
    const std::string& name = arguments.positional(1);
    const std::optional<int> version = ifVersionOf(arguments);
    std::string typed;
    const AccountOperations::PasswordSource password = typedOnce(arguments, typed);
    if (serverRuns(tree)) {
        require(AccountOperations::checkSetPassword(name));
        if (forwardEdit(tree, "PUT", accountTarget(name, "/password"), {{"password", password()}}, ifMatchOf(version)))
            return 0;
    }
    require(AccountOperations::setPassword(tree, name, password, version));
    return 0;
}

}  // namespace

int runAccount(AdminTree& tree, const std::vector<std::string>& words)
{
    // Options that take a value must be known before the words are parsed, or their values would
    // count as positional words. The table supplies them, plus the two it does not hold.
    std::set<std::string> valued = {"--name", "--if-version"};
    for (const AccountOption& option : AccountOptions::all())
        if (option.onCommandLine) valued.insert("--" + option.key);
    const AdminArguments arguments(words, valued,
                                   {"--disabled", "--password-stdin", "--make-dir", "--totp-enroll", "--totp-remove"});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin account list|show|rescan|add|change|enable|disable|remove|password ...");
    const std::string& action = arguments.positional(0);
    if (action != "add" && action != "change" && arguments.has("--make-dir"))
        refuseInput("--make-dir belongs to account add and account change");
    if (action != "change" && (arguments.has("--totp-enroll") || arguments.has("--totp-remove")))
        refuseInput("--totp-enroll and --totp-remove belong to account change");
    // Worked out by exclusion, so an unknown action counts as an edit, passes this check and is
    // refused by name at the end.
    const bool edits = action != "add" && action != "list" && action != "show" && action != "rescan";
    if (!edits && arguments.has("--if-version"))
        refuseInput("--if-version belongs to account change, enable, disable, remove and password");
    if (action == "list") return list(tree, arguments);
    if (action == "show") {
        arguments.expectPositional(2, "account show NAME");
        // show and rescan get the name already passed through accountName; the other actions take
        // it as typed.
        return showAccount(tree, arguments, accountName(arguments.positional(1)));
    }
    if (action == "rescan") {
        arguments.expectPositional(2, "account rescan NAME");
        return rescanAccount(tree, arguments, accountName(arguments.positional(1)));
    }
    if (action == "add") return add(tree, arguments);
    if (action == "change") return change(tree, arguments);
    if (action == "enable") return setStatus(tree, arguments, true);
    if (action == "disable") return setStatus(tree, arguments, false);
    if (action == "remove") return remove(tree, arguments);
    if (action == "password") return password(tree, arguments);
    // No return follows, so this relies on refuseInput not returning.
    refuseInput("unknown account action " + action);
}
