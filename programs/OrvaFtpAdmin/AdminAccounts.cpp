// account list | show | rescan | add | change | enable | disable | remove | password
#include <cstdio>

#include "../OrvaFtpServer/records/AccountFields.h"
#include "../OrvaFtpServer/records/AccountPassword.h"
#include "../OrvaFtpServer/records/ConfigSettings.h"
#include "../OrvaFtpServer/records/DataAccountList.h"
#include "../OrvaFtpServer/records/HomeFolder.h"
#include "../OrvaFtpServer/records/TlsSettings.h"
#include "AdminAccountPolicy.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "PasswordInput.h"
#include "orva3/type/Password.h"

namespace {

const char* const ANONYMOUS = "anonymous";
constexpr std::size_t NAME_LIMIT = 64;

// Stored as the login checks it, the way the settings window stores it:
// a salted hash inside the password store's encoding.
orva3::type::Password encodePassword(const std::string& utf8)
{
    if (orva3::type::Password::getKeyTable().empty())
        refuseFailure("the installation's password key file does not read; nothing changed");
    const orva3::type::Password password = AccountPassword::make(toRecordText(utf8, "the password"));
    if (password.getStored().empty()) refuseFailure("no password hash could be made; nothing changed");
    return password;
}

std::string accountName(const std::string& utf8)
{
    const std::string name = parseValue(AccountFields::name().row, utf8).text;
    if (name.size() > NAME_LIMIT) refuseInput("the account name is longer than 64 bytes");
    if (name.find_first_of(" \t") != std::string::npos) refuseInput("the account name holds a blank");
    return name;
}

bool isAnonymous(const std::string& name)
{
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == ANONYMOUS;
}

// While TLS is off every password crosses the network in clear: said where
// an account with one is added, with the command that turns TLS on. A TLS
// settings file that does not read is the settings commands' to tell.
void warnWithoutTls(AdminTree& tree)
{
    bool off = false;
    try {
        off = !tree.readSettings(TlsSettings::file()).isOn(TlsSettings::ENABLED);
    } catch (const AdminError&) {
        return;
    }
    if (off)
        std::fprintf(stderr,
                     "orva-ftpd-admin: warning: TLS is off, so passwords cross the network in clear; "
                     "turn it on with: orva-ftpd-admin settings set tls on tls-require-login on\n");
}

// --make-dir: the account's home below the FTP root, made as this command
// runs (as the service's user, on the service's folder), before the
// account is written: an account whose folder cannot be made is not added.
void makeHome(AdminTree& tree, const DataAccount& account)
{
    const std::string root = tree.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    std::string homeText;
    const std::string home = HomeFolder::path(root, account.getUserDir(), account.getName(), homeText);
    orva3::file::RootDescriptor folder;
    if (HomeFolder::open(root, home, folder) == HomeFolder::Found::OPENED) {
        std::printf("home folder %s is there already\n", toLinux(home).c_str());
        return;
    }
    if (!HomeFolder::make(root, homeText, folder))
        refuseFailure("the home folder could not be made below the FTP root (nothing changed): " + toLinux(home));
    std::printf("home folder %s made\n", toLinux(home).c_str());
}

DataAccount existing(const DataAccountList& accounts, const std::string& name)
{
    if (!accounts.exists(name)) refuseInput("no account " + toTerminal(name));
    return accounts.findByName(name);
}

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

int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account add NAME --dir FOLDER [--login-dir FOLDER] [--disabled] [--password-stdin] [--make-dir]");
    const std::string name = accountName(arguments.positional(1));
    std::string dir;
    if (!arguments.value("--dir", dir)) refuseInput("account add needs --dir FOLDER (relative to the FTP root)");
    DataAccount account;
    account.setName(name);
    applyFieldOptions(arguments, AccountFields::all(), account);
    applyPolicyOptions(arguments, account);
    if (isAnonymous(name)) applyAnonymousDefault(arguments, account);
    account.setStatus(arguments.has("--disabled") ? 0 : 1);

    const auto taken = [&name](const DataAccountList& accounts) {
        if (isAnonymous(name) ? accounts.exists(ANONYMOUS) || accounts.exists(name) : accounts.exists(name))
            refuseInput("the account " + toTerminal(name) + " exists already");
    };
    // Anonymous logins take any password: none is asked for. Asked before
    // the lock is taken: nobody waits on a person typing.
    taken(tree.readAccounts());
    if (!isAnonymous(name)) account.setPassword(encodePassword(readNewPassword(arguments.has("--password-stdin"))));
    tree.beginEdit();
    DataAccountList accounts = tree.readAccounts();
    taken(accounts);
    if (arguments.has("--make-dir")) makeHome(tree, account);
    int id = 0;
    if (accounts.add(account, id) != 1) refuseFailure("no account id is left");
    tree.writeAccounts(accounts);
    std::printf("account %s added\n", toTerminal(name).c_str());
    tree.finishEdit();
    if (!isAnonymous(name)) warnWithoutTls(tree);
    return 0;
}

// An edit of one existing account: checked on the file as it stands before
// the edit begins (bad input is refused as such also while a server with
// its window holds the folder), then made under the lock.
template <typename Edit>
int editAccount(AdminTree& tree, const std::string& name, Edit edit)
{
    {
        DataAccountList current = tree.readAccounts();
        DataAccount account = existing(current, name);
        edit(current, account);
    }
    tree.beginEdit();
    DataAccountList accounts = tree.readAccounts();
    DataAccount account = existing(accounts, name);
    edit(accounts, account);
    accounts.update(name, account);
    tree.writeAccounts(accounts);
    return 0;
}

int change(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account change NAME [--name NEW] [--dir FOLDER] [--login-dir FOLDER]");
    const std::string name = accountName(arguments.positional(1));
    std::string newName;
    const bool renames = arguments.value("--name", newName);
    if (!renames && !anyFieldOption(arguments, AccountFields::all()) && !anyPolicyOption(arguments))
        refuseInput("account change needs --name or an option of a field (see --help)");
    const std::string renamed = renames ? accountName(newName) : name;
    // The options' words are checked before the data folder is looked at.
    DataAccount checked;
    applyFieldOptions(arguments, AccountFields::all(), checked);
    applyPolicyOptions(arguments, checked);
    editAccount(tree, name, [&](const DataAccountList& accounts, DataAccount& account) {
        if (renames) {
            if (accounts.existsOther(renamed, account.getId()))
                refuseInput("the account " + toTerminal(renamed) + " exists already");
            if (isAnonymous(renamed) != isAnonymous(name))
                refuseInput("an account becomes anonymous or stops being so only by remove and add");
            account.setName(renamed);
        }
        applyFieldOptions(arguments, AccountFields::all(), account);
        applyPolicyOptions(arguments, account);
    });
    std::printf("account %s changed\n", toTerminal(renamed).c_str());
    tree.finishEdit();
    return 0;
}

int setStatus(AdminTree& tree, const AdminArguments& arguments, int status)
{
    arguments.expectPositional(2, status == 1 ? "account enable NAME" : "account disable NAME");
    const std::string name = accountName(arguments.positional(1));
    editAccount(tree, name, [status](const DataAccountList&, DataAccount& account) { account.setStatus(status); });
    std::printf("account %s %s\n", toTerminal(name).c_str(), status == 1 ? "enabled" : "disabled");
    tree.finishEdit();
    return 0;
}

int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account remove NAME");
    const std::string name = accountName(arguments.positional(1));
    existing(tree.readAccounts(), name);
    tree.beginEdit();
    DataAccountList accounts = tree.readAccounts();
    existing(accounts, name);
    accounts.remove(name);
    tree.writeAccounts(accounts);
    std::printf("account %s removed\n", toTerminal(name).c_str());
    tree.finishEdit();
    return 0;
}

int password(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "account password NAME [--password-stdin]");
    const std::string name = accountName(arguments.positional(1));
    if (isAnonymous(name)) refuseInput("the anonymous account takes any password");
    // Asked before the lock is taken: nobody waits on a person typing.
    existing(tree.readAccounts(), name);
    const orva3::type::Password stored = encodePassword(readNewPassword(arguments.has("--password-stdin")));
    editAccount(tree, name, [&stored](const DataAccountList&, DataAccount& account) { account.setPassword(stored); });
    std::printf("password of %s set\n", toTerminal(name).c_str());
    tree.finishEdit();
    return 0;
}

}  // namespace

int runAccount(AdminTree& tree, const std::vector<std::string>& words)
{
    std::set<std::string> valued = fieldOptions(AccountFields::all());
    valued.insert("--name");
    valued.insert(ALLOW_OPTION);
    valued.insert(FOLDER_RULE_OPTION);
    valued.insert(ADD_KEY_OPTION);
    valued.insert(REMOVE_KEY_OPTION);
    const AdminArguments arguments(words, valued, {"--disabled", "--password-stdin", "--make-dir"});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin account list|show|rescan|add|change|enable|disable|remove|password ...");
    const std::string& action = arguments.positional(0);
    if (action != "add" && arguments.has("--make-dir")) refuseInput("--make-dir belongs to account add");
    if (action == "list") return list(tree, arguments);
    if (action == "show") {
        arguments.expectPositional(2, "account show NAME");
        return showAccount(tree, arguments, accountName(arguments.positional(1)));
    }
    if (action == "rescan") {
        arguments.expectPositional(2, "account rescan NAME");
        return rescanAccount(tree, arguments, accountName(arguments.positional(1)));
    }
    if (action == "add") return add(tree, arguments);
    if (action == "change") return change(tree, arguments);
    if (action == "enable") return setStatus(tree, arguments, 1);
    if (action == "disable") return setStatus(tree, arguments, 0);
    if (action == "remove") return remove(tree, arguments);
    if (action == "password") return password(tree, arguments);
    refuseInput("unknown account action " + action);
}
