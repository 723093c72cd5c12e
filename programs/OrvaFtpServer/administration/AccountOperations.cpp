#include "AccountOperations.h"

#include <win32/codepage.h>


#include "../records/AccountFields.h"
#include "../records/AccountPassword.h"
#include "../records/ConfigSettings.h"
#include "../records/DataAccountList.h"
#include "../records/TlsSettings.h"
#include "../source/ShareSource.h"
#include "../storage/AccountStorage.h"
#include "AccountOptions.h"
#include "AdminWords.h"
#include "EntryChecks.h"
#include "RecordMerge.h"
#include "RecordVersions.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/type/Password.h"

using AdminWords::toLinux;
using AdminWords::toShown;

namespace AccountOperations {

namespace {

const char* const ANONYMOUS = "anonymous";
constexpr std::size_t NAME_LIMIT = 64;

[[noreturn]] void refuseInput(const std::string& message, const std::string& field = {})
{
    refuseAdmin(AdminRefusal::INPUT, message, field);
}

// Stored as the login checks it, the way the settings window stores it:
// a salted hash inside the password store's encoding.
orva3::type::Password encodePassword(const std::string& utf8)
{
    if (orva3::type::Password::getKeyTable().empty())
        refuseAdmin(AdminRefusal::FAILED, "the installation's password key file does not read; nothing changed");
    const orva3::type::Password password =
        AccountPassword::make(AdminWords::toRecordText(utf8, "the password", "password"));
    if (password.getStored().empty()) refuseAdmin(AdminRefusal::FAILED, "no password hash could be made; nothing changed");
    return password;
}

// While TLS is off every password crosses the network in clear: said where
// an account with one is added, with the command that turns TLS on. A TLS
// settings file that does not read is the settings' to tell.
void warnWithoutTls(AdminInstallation& installation)
{
    bool off = false;
    try {
        off = !installation.readSettings(TlsSettings::file()).isOn(TlsSettings::ENABLED);
    } catch (const AdminError&) {
        return;
    }
    if (off)
        installation.warn("warning: TLS is off, so passwords cross the network in clear; "
                          "turn it on with: orva-ftpd-admin settings set tls on tls-require-login on");
}

// The account's home below the FTP root, made as the edit runs (by this
// process's user: the command line acts as the service's), before the
// account is written: an account whose folder cannot be made is not added.
void makeHome(AdminInstallation& installation, const DataAccount& account)
{
    const std::string root = installation.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    const AccountStorage::Home home = AccountStorage::open(account, root, true);
    if (home.found == AccountStorage::Found::OPENED) {
        installation.tell("home folder " + toLinux(home.path) + " is there already");
        return;
    }
    if (home.found != AccountStorage::Found::MADE)
        refuseAdmin(AdminRefusal::FAILED,
                    "the home folder could not be made below the FTP root (nothing changed): " + toLinux(home.path),
                    "dir");
    installation.tell("home folder " + toLinux(home.path) + " made");
}

// The folders of the account's folder rules below its home, made as the
// home is. A rule governs its own folder: one whose rule does not allow
// mkdir cannot be made by the account, so it is made here.
void makeRuleFolders(AdminInstallation& installation, const DataAccount& account)
{
    const std::string root = installation.readSettings(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
    const AccountStorage::Home home = AccountStorage::open(account, root, true);
    if (!home.storage)
        refuseAdmin(AdminRefusal::FAILED,
                    "the home folder could not be made below the FTP root (nothing changed): " + toLinux(home.path),
                    "dir");
    using orva3::session::SessionPolicy;
    using orva3::storage::Fault;
    for (const SessionPolicy::FolderRule& rule : SessionPolicy::readRules(account.getLimits().folderRules)) {
        const std::string shown = toLinux(home.path + rule.path);
        std::string path;
        if (!win32::cp932::toUtf8(rule.path, path))
            refuseAdmin(AdminRefusal::FAILED, "the folder rule's folder has no name on disk: " + shown, "folder_rules");
        if (path.size() < 2) continue;  // the home itself
        // The folder with the folders on its way, each made unless there.
        bool made = false;
        for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
            const Fault fault = home.storage->makeFolder(path.substr(0, end));
            if (fault == Fault::NONE) made = true;
            if (fault != Fault::NONE && fault != Fault::EXISTS)
                refuseAdmin(AdminRefusal::FAILED,
                            "the folder rule's folder could not be made below the home: " + shown + " (" +
                                orva3::storage::faultName(fault) + ")",
                            "folder_rules");
            if (end == std::string::npos) break;
        }
        if (made) installation.tell("folder " + shown + " made");
    }
}

// Two stored forms of one password differ (each encoding is its own);
// the hash they hold does not.
bool samePassword(orva3::type::Password one, orva3::type::Password other)
{
    return one.decode() == other.decode();
}

DataAccount existing(const DataAccountList& accounts, const std::string& name)
{
    if (!accounts.exists(name)) refuseAdmin(AdminRefusal::UNKNOWN, "no account " + toShown(name), "name");
    return accounts.findByName(name);
}

// An edit of one existing account: checked on the list as it stands before
// the edit begins (bad input is refused as such also while a server with
// its window holds the folder), then made under the lock, where the
// version its editor read is held against the account's.
template <typename Edit>
void editAccount(AdminInstallation& installation, const std::string& name, const std::optional<int>& expected,
                 Edit edit)
{
    {
        DataAccountList current = installation.readAccounts();
        DataAccount account = existing(current, name);
        edit(current, account);
    }
    installation.beginEdit();
    const DataAccountList before = installation.readAccounts();
    DataAccountList accounts = before;
    DataAccount account = existing(accounts, name);
    RecordVersions::require(account, expected, "account", toShown(name));
    const int version = account.getVersion();
    edit(accounts, account);
    // The account its editor named is written, changed or not: its version
    // moves on as the editor was told it would.
    account.setVersion(RecordVersions::next(version));
    accounts.update(name, account);
    installation.writeAccounts(RecordVersions::accounts(before, accounts));
}

}  // namespace

std::string accountName(const std::string& utf8)
{
    const std::string name = AdminWords::parseValue(AccountFields::name().row, utf8, "name").text;
    if (name.size() > NAME_LIMIT) refuseInput("the account name is longer than 64 bytes", "name");
    if (name.find_first_of(" \t") != std::string::npos) refuseInput("the account name holds a blank", "name");
    return name;
}

bool isAnonymous(const std::string& name)
{
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == ANONYMOUS;
}

namespace {

// The account an add makes of its words.
DataAccount addedAccount(const AccountEdit& edit)
{
    const std::string name = accountName(edit.name);
    // A group's home pattern is a home as good as the account's own.
    if (!edit.given("dir") && !edit.given("group"))
        refuseInput("account add needs --dir FOLDER (relative to the FTP root) or --group NAME with a home", "dir");
    DataAccount account;
    account.setName(name);
    AccountOptions::apply(edit, account);
    if (isAnonymous(name)) AccountOptions::applyAnonymousDefault(edit, account);
    account.setStatus(edit.enabled.value_or(true) ? 1 : 0);
    return account;
}

}  // namespace

AdminOutcome checkAdd(const AccountEdit& edit)
{
    return adminAttempt([&] { addedAccount(edit); });
}

AdminOutcome add(AdminInstallation& installation, const AccountEdit& edit, const PasswordSource& password)
{
    return adminAttempt([&] {
        DataAccount account = addedAccount(edit);
        const std::string name = account.getName();

        const auto taken = [&name](const DataAccountList& accounts) {
            if (isAnonymous(name) ? accounts.exists(ANONYMOUS) || accounts.exists(name) : accounts.exists(name))
                refuseAdmin(AdminRefusal::TAKEN, "the account " + toShown(name) + " exists already", "name");
        };
        // Anonymous logins take any password: none is asked for.
        taken(installation.readAccounts());
        if (!isAnonymous(name)) account.setPassword(encodePassword(password()));
        installation.beginEdit();
        const DataAccountList before = installation.readAccounts();
        DataAccountList accounts = before;
        taken(accounts);
        if (edit.makeHome) {
            makeHome(installation, account);
            makeRuleFolders(installation, account);
        }
        int id = 0;
        if (accounts.add(account, id) != 1) refuseAdmin(AdminRefusal::FAILED, "no account id is left");
        installation.writeAccounts(RecordVersions::accounts(before, accounts));
        installation.tell("account " + toShown(name) + " added");
        installation.finishEdit();
        if (!isAnonymous(name)) warnWithoutTls(installation);
    });
}

AdminOutcome change(AdminInstallation& installation, const AccountEdit& edit)
{
    return adminAttempt([&] {
        const std::string name = accountName(edit.name);
        if (!edit.rename && !AccountOptions::anyGiven(edit) && !edit.enabled && !edit.makeHome)
            refuseInput("account change needs --name or an option of a field (see --help)");
        const std::string renamed = edit.rename ? accountName(*edit.rename) : name;
        // The options' words are checked before the data folder is looked at.
        DataAccount checked;
        AccountOptions::apply(edit, checked);
        editAccount(installation, name, edit.version, [&](const DataAccountList& accounts, DataAccount& account) {
            if (edit.rename) {
                if (accounts.existsOther(renamed, account.getId()))
                    refuseAdmin(AdminRefusal::TAKEN, "the account " + toShown(renamed) + " exists already", "name");
                if (isAnonymous(renamed) != isAnonymous(name))
                    refuseInput("an account becomes anonymous or stops being so only by remove and add", "name");
                account.setName(renamed);
            }
            AccountOptions::apply(edit, account);
            if (edit.enabled) account.setStatus(*edit.enabled ? 1 : 0);
        });
        if (edit.makeHome) makeRuleFolders(installation, existing(installation.readAccounts(), renamed));
        installation.tell("account " + toShown(renamed) + " changed");
        installation.finishEdit();
    });
}

AdminOutcome setEnabled(AdminInstallation& installation, const std::string& nameWord, bool enabled,
                        const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const std::string name = accountName(nameWord);
        const int status = enabled ? 1 : 0;
        editAccount(installation, name, expected,
                    [status](const DataAccountList&, DataAccount& account) { account.setStatus(status); });
        installation.tell("account " + toShown(name) + (enabled ? " enabled" : " disabled"));
        installation.finishEdit();
    });
}

AdminOutcome remove(AdminInstallation& installation, const std::string& nameWord, const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const std::string name = accountName(nameWord);
        existing(installation.readAccounts(), name);
        installation.beginEdit();
        DataAccountList accounts = installation.readAccounts();
        RecordVersions::require(existing(accounts, name), expected, "account", toShown(name));
        accounts.remove(name);
        installation.writeAccounts(accounts);
        installation.tell("account " + toShown(name) + " removed");
        installation.finishEdit();
        // Its share links go with it: an account made again later under
        // the name does not inherit them.
        try {
            const std::size_t revoked =
                ShareSource::revokeAccount(installation.getDataDir(), installation.readStoreSettings(), name);
            if (revoked != 0)
                installation.tell(std::to_string(revoked) + " share links of " + toShown(name) + " revoked");
        } catch (const std::exception& failure) {
            installation.warn(std::string("the account's share links were not revoked: ") + failure.what());
        }
    });
}

AdminOutcome checkSetPassword(const std::string& nameWord)
{
    return adminAttempt([&] {
        if (isAnonymous(accountName(nameWord))) refuseInput("the anonymous account takes any password", "password");
    });
}

AdminOutcome setPassword(AdminInstallation& installation, const std::string& nameWord, const PasswordSource& password,
                         const std::optional<int>& expected)
{
    return adminAttempt([&] {
        if (const AdminOutcome checked = checkSetPassword(nameWord); !checked.done()) throw *checked.refusal;
        const std::string name = accountName(nameWord);
        existing(installation.readAccounts(), name);
        const orva3::type::Password stored = encodePassword(password());
        editAccount(installation, name, expected,
                    [&stored](const DataAccountList&, DataAccount& account) { account.setPassword(stored); });
        installation.tell("password of " + toShown(name) + " set");
        installation.finishEdit();
    });
}

AdminOutcome replace(AdminInstallation& installation, const DataAccountList& given, const DataAccountList* base)
{
    return adminAttempt([&] {
        installation.beginEdit();
        const DataAccountList current = installation.readAccounts();
        const DataAccountList edited =
            base != nullptr ? RecordMerge::accounts(*base, given, current, RecordMerge::Winner::MINE) : given;
        std::vector<std::string> told;
        for (const DataAccount& account : edited.getList()) {
            const DataAccount old = current.findById(account.getId());
            const bool added = old.getId() != account.getId();
            const std::string shown = toShown(account.getName());
            if (added || old.getName() != account.getName()) accountName(shown);
            if (!added && isAnonymous(old.getName()) != isAnonymous(account.getName()))
                refuseInput("an account becomes anonymous or stops being so only by remove and add", "name");
            // The operations denied are held as bits, which take no words to check.
            EntryChecks::changedFields(AccountFields::all(), account, added ? nullptr : &old, "permission");
            if (added) {
                told.push_back("account " + shown + " added");
                continue;
            }
            bool changed = false;
            for (const RecordField<DataAccount>& field : AccountFields::all()) {
                const std::string element = field.row.element;
                if (element == "password" || element == "failCount") continue;
                changed = changed || field.get(account) != field.get(old);
            }
            if (changed) told.push_back("account " + shown + " changed");
            if (!samePassword(account.getPassword(), old.getPassword()))
                told.push_back("password of " + shown + " set");
        }
        for (const DataAccount& account : current.getList())
            if (edited.findById(account.getId()).getId() != account.getId())
                told.push_back("account " + toShown(account.getName()) + " removed");
        installation.writeAccounts(RecordVersions::accounts(current, edited));
        for (const std::string& line : told) installation.tell(line);
        installation.finishEdit();
    });
}

AdminOutcome find(AdminInstallation& installation, const std::string& nameWord, DataAccount& account)
{
    return adminAttempt([&] { account = existing(installation.readAccounts(), accountName(nameWord)); });
}

}  // namespace AccountOperations
