/*
 * Turns an account record into the texts an administrator reads. The field list is driven by the
 * account table: each row with a description becomes an entry with a key and a value, and the
 * other functions derive single facts from the same record. Nothing here changes the account.
 */
#include "AccountShown.h"

#include <cstring>

#include "AccountFields.h"
#include "orva3/UtilityString.h"

using orva3::session::SessionPolicy;

namespace {
constexpr int STATUS_ENABLED = 1;
}  // namespace

namespace AccountShown {

std::vector<Field> fields(const DataAccount& account)
{
    std::vector<Field> shown;
    for (const RecordField<DataAccount>& field : AccountFields::all()) {
        const SettingRow& row = field.row;
        // The name is shown first by each reader; rows without a line that
        // says what they are (password, counters, stamps) are not shown.
        if (*row.description == '\0' || std::strcmp(row.element, AccountFields::name().row.element) == 0) continue;
        Field entry;
        // Points at the table's row instead of copying it, so the entry is valid only as long as
        // that row.
        entry.row = &row;
        if (row.adminKey != nullptr) {
            // Steps over the option's two leading dashes: "--deny" becomes "deny".
            entry.key = row.adminKey + 2;
        } else if (std::strcmp(row.element, "folderRules") == 0) {
            entry.key = FOLDER_RULE_KEY;
        } else if (std::strcmp(row.element, "sshKeys") == 0) {
            entry.key = SSH_KEY_KEY;
        } else if (std::strcmp(row.element, "mounts") == 0) {
            entry.key = MOUNT_KEY;
        } else {
            entry.key = row.element;
        }
        if (std::strcmp(row.element, "permission") == 0) {
            // The permission number holds the denied operations as bits; the mask drops bits that
            // stand for no operation, and zero is shown as an empty text.
            const int denied = account.getPermission() & SessionPolicy::ALL_OPERATIONS;
            entry.value.text = denied == 0 ? std::string() : SessionPolicy::format(denied);
        } else {
            entry.value = SettingRows::fromFile(row, field.get(account));
        }
        shown.push_back(std::move(entry));
    }
    return shown;
}

const char* statusText(const DataAccount& account)
{
    // Every status other than 1 reads as disabled.
    return account.getStatus() == STATUS_ENABLED ? "enabled" : "disabled";
}

std::vector<SessionPolicy::FolderRule> folderRules(const DataAccount& account)
{
    return SessionPolicy::readRules(account.getLimits().folderRules);
}

std::vector<orva3::sshkey::SshKeyText::Facts> sshKeys(const DataAccount& account)
{
    std::vector<orva3::sshkey::SshKeyText::Facts> keys;
    std::string reason;
    // The reason for an unreadable line is dropped, since only the keys that were read are shown.
    orva3::sshkey::SshKeyText::readPublicKeys(account.getLimits().sshKeys, keys, reason);
    return keys;
}

std::string homeText(const DataAccount& account)
{
    return orva3::UtilityString::replaceAll(account.getUserDir(), "${user}", account.getName());
}

}  // namespace AccountShown
