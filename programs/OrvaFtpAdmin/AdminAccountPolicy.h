#pragma once
// The account commands' options of an account's policy that edit rather
// than set a field (--allow, --folder-rule, --add-key, --remove-key), the
// anonymous account's
// default, `account show` and `account rescan`.
#include "../OrvaFtpServer/records/DataAccount.h"
#include "AdminArguments.h"

class AdminTree;

// The options that take a value, beyond the fields' own.
extern const char* const ALLOW_OPTION;        // "--allow OPS": every operation but these denied
extern const char* const FOLDER_RULE_OPTION;  // "--folder-rule PATH=OPS", repeatable
extern const char* const ADD_KEY_OPTION;      // "--add-key FILE|-": public keys for SFTP, repeatable
extern const char* const REMOVE_KEY_OPTION;   // "--remove-key FINGERPRINT", repeatable

// Whether any of them was given.
bool anyPolicyOption(const AdminArguments& arguments);
// Their words into the account (after the fields' options: --deny and
// --allow together are refused).
void applyPolicyOptions(const AdminArguments& arguments, DataAccount& account);
// The anonymous account's operations unless the command named them:
// download and list only.
void applyAnonymousDefault(const AdminArguments& arguments, DataAccount& account);
// account show NAME: every field by its option's name, then the usage of
// the home (counted now) against the quota.
int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
// account rescan NAME: the home counted again; a running server takes the
// count as the one it keeps for the account's quota.
int rescanAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
