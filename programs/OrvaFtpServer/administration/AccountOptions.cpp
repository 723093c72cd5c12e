#include "AccountOptions.h"

#include <algorithm>

#include "../records/AccountFields.h"
#include "../records/AccountMounts.h"
#include "../records/OperationNames.h"
#include "../records/SettingChecks.h"
#include "../records/RecoveryCodes.h"
#include "../records/TotpKey.h"
#include "AdminWords.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/MountedStorage.h"
#include "orva3/sftp/SshKeys.h"

using orva3::session::SessionPolicy;
using orva3::sftp::SshKeys;

bool AccountEdit::given(const std::string& key, std::string* word) const
{
    bool found = false;
    for (const auto& [option, value] : options) {
        if (option != key) continue;
        found = true;
        if (word != nullptr) *word = value;
    }
    return found;
}

std::vector<std::string> AccountEdit::every(const std::string& key) const
{
    std::vector<std::string> words;
    for (const auto& [option, value] : options)
        if (option == key) words.push_back(value);
    return words;
}

namespace {

std::string memberOf(std::string key)
{
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

// The names in the records' text, in English or as the window shows them
// (OperationNames).
int operationsOf(const std::string& words, const char* what, const std::string& member)
{
    int operations = 0;
    if (!OperationNames::parse(words, operations))
        refuseAdmin(AdminRefusal::INPUT,
                    std::string(what) + " takes " + OperationNames::acceptedEnglish() + " (or the window's names: " +
                        AdminWords::toShown(OperationNames::acceptedJapanese()) + "), separated by commas: " +
                        AdminWords::toShown(words),
                    member);
    return operations;
}

// A field of the account table set as it is, from its row.
void setField(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
              DataAccount& account)
{
    const RecordField<DataAccount>* field = RecordFields::find(AccountFields::all(), option.row->element);
    field->set(account, SettingRows::toFile(*option.row, AdminWords::parseValue(*option.row, words.back(),
                                                                                 option.member)));
}

// --allow OPS: every operation but these denied.
void allow(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit& edit,
           DataAccount& account)
{
    if (edit.given("deny"))
        refuseAdmin(AdminRefusal::INPUT, "--deny and --allow name the same set: give one of them", option.member);
    const std::string names = AdminWords::toRecordText(words.back(), "the operations", option.member);
    account.setPermission(SessionPolicy::ALL_OPERATIONS & ~operationsOf(names, "--allow", option.member));
}

// The whole set of folder rules, a rule a line (PATH=OPS).
void replaceFolderRules(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                        DataAccount& account)
{
    std::string text;
    std::size_t start = 0;
    const std::string& given = words.back();
    while (start <= given.size()) {
        std::size_t end = given.find('\n', start);
        if (end == std::string::npos) end = given.size();
        std::string line = given.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += (text.empty() ? "" : "\n") + AdminWords::toRecordText(line, option.row->adminName, option.member);
        start = end + 1;
    }
    // Rules in the window's names are kept in English, as every reader
    // takes them.
    std::vector<SessionPolicy::FolderRule> rules;
    if (!SettingChecks::isFolderRules(text) || !OperationNames::parseRules(text, rules))
        refuseAdmin(AdminRefusal::INPUT, SettingRows::adminRefusal(*option.row, given), option.member);
    account.limits().folderRules = SessionPolicy::writeRules(rules);
}

// --folder-rule PATH=OPS, repeatable: the rule of the folder set; "PATH="
// takes it away, "PATH=none" allows nothing there.
void editFolderRules(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                     DataAccount& account)
{
    std::vector<SessionPolicy::FolderRule> rules = SessionPolicy::readRules(account.getLimits().folderRules);
    for (const std::string& utf8 : words) {
        const std::string rule = AdminWords::toRecordText(utf8, "the folder rule", option.member);
        const std::size_t equals = rule.rfind('=');
        if (equals == std::string::npos)
            refuseAdmin(AdminRefusal::INPUT, "--folder-rule takes PATH=OPS: " + utf8, option.member);
        const std::string path = SessionPolicy::rulePath(rule.substr(0, equals));
        if (path.empty())
            refuseAdmin(AdminRefusal::INPUT,
                        "--folder-rule needs a folder below the home without . or .. steps: " + utf8, option.member);
        const std::string operations = rule.substr(equals + 1);
        std::erase_if(rules, [&path](const SessionPolicy::FolderRule& kept) { return kept.path == path; });
        if (!operations.empty())
            rules.push_back({path, operationsOf(operations, "--folder-rule", option.member)});
    }
    account.limits().folderRules = SessionPolicy::writeRules(rules);
}

// The whole set of mounts, a mount a line (the API's and the console's).
void replaceMounts(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                   DataAccount& account)
{
    const std::string text = AdminWords::toRecordText(words.back(), "the mounts", option.member);
    std::string why;
    if (!AccountMounts::isValid(text, &why)) refuseAdmin(AdminRefusal::INPUT, AdminWords::toShown(why), option.member);
    account.limits().mounts = AccountMounts::write(AccountMounts::read(text));
}

// --mount PATH=STORAGE[,quota-bytes=N][,quota-files=N], repeatable: the
// mount of the folder set (a mount there before replaced).
void addMounts(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
               DataAccount& account)
{
    std::vector<AccountMounts::Mount> mounts = AccountMounts::read(account.getLimits().mounts);
    for (const std::string& utf8 : words) {
        AccountMounts::Mount mount;
        std::string why;
        if (!AccountMounts::readLine(AdminWords::toRecordText(utf8, "the mount", option.member), mount, why))
            refuseAdmin(AdminRefusal::INPUT, "--mount: " + why + ": " + utf8, option.member);
        std::erase_if(mounts, [&mount](const AccountMounts::Mount& kept) { return kept.path == mount.path; });
        mounts.push_back(mount);
    }
    account.limits().mounts = AccountMounts::write(mounts);
}

// --unmount PATH, repeatable: a folder the account does not mount is
// refused.
void removeMounts(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                  DataAccount& account)
{
    std::vector<AccountMounts::Mount> mounts = AccountMounts::read(account.getLimits().mounts);
    for (const std::string& utf8 : words) {
        const std::string path = orva3::storage::MountedStorage::mountPath(
            AdminWords::toRecordText(utf8, "the mount", option.member));
        const std::size_t before = mounts.size();
        std::erase_if(mounts, [&path](const AccountMounts::Mount& kept) { return kept.path == path; });
        // Checked on an empty account first: only a real account's mounts
        // say whether it mounts the folder.
        if (mounts.size() == before && !account.getName().empty())
            refuseAdmin(AdminRefusal::INPUT, "--unmount: the account mounts nothing at " + utf8, option.member);
    }
    account.limits().mounts = AccountMounts::write(mounts);
}

// The account's SFTP keys, and their lines in the kept form.
std::vector<SshKeys::Facts> keysOf(const DataAccount& account)
{
    std::vector<SshKeys::Facts> keys;
    std::string reason;
    SshKeys::readPublicKeys(account.getLimits().sshKeys, keys, reason);
    return keys;
}

void keepKeys(const std::vector<SshKeys::Facts>& keys, DataAccount& account)
{
    std::string lines;
    for (const SshKeys::Facts& key : keys) lines += key.line + "\n";
    account.limits().sshKeys = lines;
}

// --add-key, repeatable: each word OpenSSH public key lines (the command
// line reads them from the file it names); a key held already is not
// added twice.
void addKeys(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
             DataAccount& account)
{
    std::vector<SshKeys::Facts> keys = keysOf(account);
    for (const std::string& text : words) {
        std::vector<SshKeys::Facts> given;
        std::string reason;
        if (!SshKeys::readPublicKeys(text, given, reason))
            refuseAdmin(AdminRefusal::INPUT, "--add-key: " + reason, option.member);
        if (given.empty()) refuseAdmin(AdminRefusal::INPUT, "--add-key: no public key in it", option.member);
        for (SshKeys::Facts& key : given) {
            // The comment is kept as the records keep text.
            key.line = AdminWords::toRecordText(key.line, "the public key", option.member);
            if (std::none_of(keys.begin(), keys.end(),
                             [&key](const SshKeys::Facts& held) { return held.fingerprint == key.fingerprint; }))
                keys.push_back(key);
        }
    }
    keepKeys(keys, account);
}

// --remove-key FINGERPRINT, repeatable: a fingerprint the account does not
// hold is refused.
void removeKeys(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                DataAccount& account)
{
    std::vector<SshKeys::Facts> keys = keysOf(account);
    for (const std::string& fingerprint : words) {
        const std::size_t before = keys.size();
        std::erase_if(keys, [&fingerprint](const SshKeys::Facts& held) { return held.fingerprint == fingerprint; });
        // The words are checked on an empty account first: only a real
        // account's keys say whether it holds the key.
        if (keys.size() == before && !account.getName().empty())
            refuseAdmin(AdminRefusal::INPUT, "--remove-key: the account holds no key " + fingerprint,
                        option.member);
    }
    keepKeys(keys, account);
}

// The second factor's key (TotpKey's base32), given whole: the command
// line's --totp-enroll makes one, the admin API and the console take the
// one an enrolment showed; an empty word drops the factor.
void setTotpSecret(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                   DataAccount& account)
{
    const std::string& key = words.back();
    if (!key.empty() && !TotpKey::isKey(key))
        refuseAdmin(AdminRefusal::INPUT, "the second factor's key is no base32 key", option.member);
    account.limits().totpSecret = key;
    // The codes were the old key's stand-ins: a new key or none drops them
    // (the account's own enrolment gives new ones beside its key).
    account.limits().totpRecovery.clear();
}

// The recovery codes' digests (RecoveryCodes::joined) the account's own
// enrolment made, given after its key: the codes themselves are shown
// once to the account and never reach the records.
void setTotpRecovery(const AccountOption& option, const std::vector<std::string>& words, const AccountEdit&,
                     DataAccount& account)
{
    const std::string& digests = words.back();
    if (!RecoveryCodes::isList(digests))
        refuseAdmin(AdminRefusal::INPUT, "the recovery codes' digests do not read", option.member);
    if (!digests.empty() && account.getLimits().totpSecret.empty() && !account.getName().empty())
        refuseAdmin(AdminRefusal::INPUT, "recovery codes need a second factor", option.member);
    account.limits().totpRecovery = digests;
}

std::vector<AccountOption> makeTable()
{
    std::vector<AccountOption> table;
    const SettingRow* folderRulesRow = nullptr;
    for (const RecordField<DataAccount>& field : AccountFields::all()) {
        if (std::string(field.row.element) == "folderRules") folderRulesRow = &field.row;
        if (field.row.adminKey == nullptr) continue;
        const std::string key = field.row.adminKey + 2;
        table.push_back({key, memberOf(key), false, true, &field.row, setField});
    }
    table.push_back({"allow", "allow", false, true, nullptr, allow});
    table.push_back({"folder-rules", "folder_rules", false, false, folderRulesRow, replaceFolderRules});
    table.push_back({"folder-rule", "folder_rule", true, true, nullptr, editFolderRules});
    table.push_back({"mounts", "mounts", false, false, nullptr, replaceMounts});
    table.push_back({"mount", "mount", true, true, nullptr, addMounts});
    table.push_back({"unmount", "unmount", true, true, nullptr, removeMounts});
    table.push_back({"add-key", "add_key", true, true, nullptr, addKeys});
    table.push_back({"remove-key", "remove_key", true, true, nullptr, removeKeys});
    table.push_back({"totp-secret", "totp_secret", false, false, nullptr, setTotpSecret});
    table.push_back({"totp-recovery", "totp_recovery", false, false, nullptr, setTotpRecovery});
    return table;
}

}  // namespace

namespace AccountOptions {

std::span<const AccountOption> all()
{
    static const std::vector<AccountOption> table = makeTable();
    return table;
}

const AccountOption* byKey(const std::string& key)
{
    for (const AccountOption& option : all())
        if (option.key == key) return &option;
    return nullptr;
}

const AccountOption* byMember(const std::string& member)
{
    for (const AccountOption& option : all())
        if (option.member == member) return &option;
    return nullptr;
}

bool anyGiven(const AccountEdit& edit)
{
    for (const AccountOption& option : all())
        if (edit.given(option.key)) return true;
    return false;
}

void apply(const AccountEdit& edit, DataAccount& account)
{
    for (const auto& [key, word] : edit.options)
        if (byKey(key) == nullptr) refuseAdmin(AdminRefusal::INPUT, "unknown option " + key, key);
    for (const AccountOption& option : all()) {
        const std::vector<std::string> words = edit.every(option.key);
        if (!words.empty()) option.apply(option, words, edit, account);
    }
}

void applyAnonymousDefault(const AccountEdit& edit, DataAccount& account)
{
    if (edit.given("deny") || edit.given("allow")) return;
    account.setPermission(AccountFields::anonymousDenied());
}

}  // namespace AccountOptions
