#pragma once
// The operations on accounts (orva-ftpd-admin account ..., the admin API's
// /accounts routes, the web console's accounts page): add, change, enable,
// disable, remove and a new password, each on an installation
// (AdminInstallation.h) and answered as an outcome.
//
// Each checks its words before it looks at the data folder (bad input is
// bad input whoever holds the folder), checks the account against the list
// as it stands, then edits under the lock, where the list is read and
// checked again. It tells what it did as it goes ("account bob added").
// Passwords are stored as the login checks them (a salted yescrypt hash in
// the installation's stored form); the anonymous account takes any
// password and is given none.
#include <functional>
#include <optional>
#include <string>

#include "../records/DataAccount.h"
#include "AccountEdit.h"
#include "AdminError.h"
#include "AdminInstallation.h"

namespace AccountOperations {

// A new password as its caller has it (typed twice, read from standard
// input, or the API's request): UTF-8, refused with an AdminError when
// there is none. Asked only when an account needs one, after the checks
// and before the lock: nobody waits on a person typing.
using PasswordSource = std::function<std::string()>;

AdminOutcome add(AdminInstallation& installation, const AccountEdit& edit, const PasswordSource& password);
// The words of an add as add checks them before it looks at the data
// folder (for a caller that hands the add on); refused as add refuses.
AdminOutcome checkAdd(const AccountEdit& edit);
// A change needs a new name or an option. Every edit of an existing
// account takes its editor's version (the edit's, expected): one another
// wrote since is refused as STALE (RecordVersions.h), changing nothing.
AdminOutcome change(AdminInstallation& installation, const AccountEdit& edit);
AdminOutcome setEnabled(AdminInstallation& installation, const std::string& name, bool enabled,
                        const std::optional<int>& expected = std::nullopt);
AdminOutcome remove(AdminInstallation& installation, const std::string& name,
                    const std::optional<int>& expected = std::nullopt);
AdminOutcome setPassword(AdminInstallation& installation, const std::string& name, const PasswordSource& password,
                         const std::optional<int>& expected = std::nullopt);
// The name as setPassword checks it before a password is asked for.
AdminOutcome checkSetPassword(const std::string& name);

// The accounts as an editor gives them whole (the settings window's Users
// page, its fail counts those of the list as it stands): each one added or
// changed is checked as add and change check it (its name, the fields it
// changed by their rows, an account that becomes anonymous or stops being
// so), told ("account bob added", "... changed", "password of bob set",
// "... removed"), and the list written as one edit. With base (the list
// the editor's copy was taken from) what others changed since is kept
// where the copy did not change it (RecordMerge.h: the copy wins where
// both did; the editor asked before). Each account written takes its
// version on (RecordVersions.h), as every operation's does.
AdminOutcome replace(AdminInstallation& installation, const DataAccountList& accounts,
                     const DataAccountList* base = nullptr);

// An account by its name (UTF-8) as the list stands; refused when there is
// none.
AdminOutcome find(AdminInstallation& installation, const std::string& name, DataAccount& account);

// A name of an account from its word: refused when it is empty, longer
// than 64 bytes, holds a blank or has no Shift_JIS form.
std::string accountName(const std::string& utf8);
bool isAnonymous(const std::string& name);

}  // namespace AccountOperations
