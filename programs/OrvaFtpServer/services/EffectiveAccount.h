#pragma once
// An account as a login meets it: its policy resolved through the server's
// account groups (dataGroupList, AccountGroups.h). The login, the checks of
// logged-in sessions after an edit and the admin's views all take it here,
// so that they agree.
//
// Threads: any; the groups are read under DataLock, one lookup at a time.
#include <string>
#include <vector>

#include "../records/AccountGroups.h"
#include "../records/DataAccount.h"

namespace EffectiveAccount {

// Through the account's own groups.
DataAccount of(const DataAccount& account);
// Through the groups named (a directory's user's groups, mapped by name).
AccountGroups::Resolved through(const DataAccount& account, const std::vector<std::string>& groupNames);

}  // namespace EffectiveAccount
