#pragma once
// The operations on account groups (orva-ftpd-admin group ...): add, change
// and remove, on the data folder's group.xml (AccessGroup.h), each checked
// before it looks at the folder and then made under the data folder's lock
// (DataFileLock.h), read and written in one step; on a site's PostgreSQL
// store, in one transaction that locks them. A running server never
// writes them: it takes the file's at its start and at a reload, the
// store's as the store notifies it.
//
// A group takes the options of an account that are policy (AccountGroups.h):
// --dir (its home pattern, "%u" the account's name), --login-dir, --deny,
// --allow, --folder-rule, the speeds, --max-sessions, --allow-from, the
// quota, --expires, --require-tls, --ssh-methods, --ssh-steps, --protocols.
#include <optional>
#include <string>

#include "../records/DataAccountList.h"
#include "AccountEdit.h"
#include "AdminError.h"
#include "AdminInstallation.h"

namespace GroupOperations {

// Whether a group takes the option (its key: "dir", "quota-bytes").
bool takes(const std::string& key);
// The groups where they live: the data folder's group.xml (none without
// it), or the site's store (version 8) as store.xml says.
DataAccountList read(AdminInstallation& installation);
// Whether they live in the site's store, whose servers take each edit from
// its notice.
bool onSiteStore(AdminInstallation& installation);
AdminOutcome add(AdminInstallation& installation, const AccountEdit& edit);
// A change needs a new name or an option. A change and a remove take the
// version their editor read (the edit's, expected): a group another wrote
// since is refused as STALE (RecordVersions.h).
AdminOutcome change(AdminInstallation& installation, const AccountEdit& edit);
// The accounts that name it skip it from then on (each one is warned of).
AdminOutcome remove(AdminInstallation& installation, const std::string& name,
                    const std::optional<int>& expected = std::nullopt);
// Every group replaced by those given, as they are (a restore from a
// backup), in one edit; each changed group moves its version on.
AdminOutcome replaceAll(AdminInstallation& installation, const DataAccountList& groups);
// A group's name from its word: refused unless SettingChecks::isGroupName.
std::string groupName(const std::string& utf8);

}  // namespace GroupOperations
