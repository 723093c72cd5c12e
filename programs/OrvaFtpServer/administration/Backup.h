#pragma once
// One file that brings an installation's records and settings back
// (orva-ftpd-admin backup and restore, the admin API's /backup and
// /restore, the console's backup page): a JSON document
//
//     {"format": "orva-ftpd-backup", "version": 1, "created": "2026-...Z",
//      "keyCheck": STORED, "accounts": {...}, "groups": {...}, "rules": {...},
//      "bans": [...], "hooks": [...], "settings": {...}, "shares": [...],
//      "admins": [...]}
//
// Every record with every field its table knows (a field added later is
// in the file without a word here), texts in UTF-8. What is secret is
// never in the clear: a stored password stays in its stored form, and a
// second factor's key, a share's token are {"wrapped": STORED}, the stored
// form the installation's password key makes (orva3::type::Password), as
// account.xml holds passwords. keyCheck is a known text wrapped the same
// way: a restore under another key is refused before anything changes
// (the key is copied first with orva-ftpd-admin site keys copy). Secrets
// kept in files the settings name (an object store's credentials, the
// LDAP bind password, a hook's signing secret) stay in those files: a
// backup carries their paths, never their bytes, and a restore writes no
// file a backup names.
//
// A restore writes each kind through the operation every editor uses
// (AccountOperations::replace, SettingsOperations::replace, ...), one edit
// a kind, so versions move on, values are checked by their rows and a
// running server takes each edit at once. Versions are no part of the
// file: they count the edits of one installation.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../defender/BanStore.h"
#include "AdminError.h"
#include "AdminInstallation.h"

namespace Backup {

// The format this program writes and the newest it reads.
constexpr int FORMAT_VERSION = 1;
extern const char* const FORMAT_NAME;  // "orva-ftpd-backup"

// The kinds of records, in the order a restore writes them (settings
// first: the object stores accounts name; groups before the accounts that
// name them; shares after their accounts).
const std::vector<std::string>& kinds();
// Kinds from a list of words ("accounts,groups"); refused (INPUT, field
// "only") for a word that is no kind. Empty words: every kind.
std::set<std::string> kindsOf(const std::string& words);

// The defender's bans as the caller reaches them: the running server's own
// defender, or the installation's ban list between starts.
struct Bans {
    std::function<std::vector<Ban>()> list;
    std::function<void(const std::string& address, long long seconds)> add;
    std::function<void(const std::string& address)> lift;
};
// The ban list of an installation no server runs on (BanOperations.h).
Bans bansOf(AdminInstallation& installation);

// The backup of the installation now.
AdminOutcome make(AdminInstallation& installation, const Bans& bans, nlohmann::json& backup);

// One difference between the backup and the installation.
struct Change {
    std::string kind;    // "accounts"
    std::string name;    // the record: an account's name, a rule's number, "network.xml passivePortMin"
    std::string change;  // "added", "changed" or "removed"
};

struct Options {
    std::set<std::string> only;  // empty: every kind
    bool dryRun = false;
};

// The backup checked (its format, its version, the key), then each kind
// asked for compared with the installation and, unless a dry run, written.
// changes receives every difference, for a dry run what would change; each
// is told ("would add account bob" in a dry run). Refused (INPUT) for a
// document of another format or of a newer version, (FAILED) for one
// wrapped under another password key.
AdminOutcome restore(AdminInstallation& installation, const Bans& bans, const nlohmann::json& backup,
                     const Options& options, std::vector<Change>& changes);

}  // namespace Backup
