#pragma once
// What an administrator is shown of an account, from the account table's
// rows (AccountFields.h): its name and status, then every field an
// administrator sets (the rows that describe themselves: the operations
// denied, the home and login folders, the folder rules, the speeds, the
// session limit, the addresses, the quota, the expiry and TLS).
// `orva-ftpd-admin account show` prints these and the admin API's
// /accounts answers them: a field added to the table appears in both. The
// password, its hash and the stamps are no such rows and are never shown.
#include <string>
#include <vector>

#include "DataAccount.h"
#include "SettingRow.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/sshkey/SshKeyText.h"

namespace AccountShown {

struct Field {
    const SettingRow* row = nullptr;
    // The command line's name of it: its option without "--" ("deny",
    // "dir", "download-limit"), "folder-rule" for the folder rules, "ssh-key"
    // for the SFTP public keys.
    std::string key;
    // The row's value; the operations denied as their names ("upload,
    // delete"; empty: none).
    SettingValue value;
};

const char* const FOLDER_RULE_KEY = "folder-rule";
const char* const SSH_KEY_KEY = "ssh-key";
const char* const MOUNT_KEY = "mount";

// The fields after the name, in the table's order.
std::vector<Field> fields(const DataAccount& account);
// "enabled" or "disabled".
const char* statusText(const DataAccount& account);
// The folder rules in effect, in their kept form.
std::vector<orva3::session::SessionPolicy::FolderRule> folderRules(const DataAccount& account);
// The public keys the account may log in with over SFTP, each by its type,
// fingerprint and comment (a kept line that no longer reads is left out).
std::vector<orva3::sshkey::SshKeyText::Facts> sshKeys(const DataAccount& account);
// The home below the FTP root as the server joins it: ${user} replaced by
// the account's name ("/alice").
std::string homeText(const DataAccount& account);

}  // namespace AccountShown
