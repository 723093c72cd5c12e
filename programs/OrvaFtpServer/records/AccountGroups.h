#pragma once
// An account's effective policy: what it sets itself, else what the first
// of its groups that sets it gives, else the default. A value is set when
// it is not the default's (the form account.xml and group.xml write only
// then): an account leaves a field to its groups by leaving it at the
// default, and so cannot undo a group's limit for itself alone.
//
// The fields so combined (POLICY below): the operations denied, the home
// (a group's is a pattern: "%u" becomes the account's name made one path
// segment), the login folder, the folder rules, the speeds, the session
// limit, the allowed addresses, the quota, the expiry, TLS, the SFTP
// methods and the protocols. The account's name, password, status, keys
// and remark are its own.
//
// resolve takes the group names as a list, so that a login whose groups
// come from elsewhere (a directory's) resolves the same way.
#include <span>
#include <string>
#include <vector>

#include "DataAccount.h"
#include "DataAccountList.h"

namespace AccountGroups {

// Where one effective value came from.
struct Source {
    std::string element;  // the field's element in account.xml ("quotaBytes")
    std::string group;    // the group that gave it; empty with fromAccount
    bool fromAccount = false;
    // "account", "group NAME" or "default".
    std::string text() const;
};

struct Resolved {
    // The account with every field of the policy its effective value.
    DataAccount account;
    // One per field of the policy, in the file's order.
    std::vector<Source> sources;
    // The names groups holds no group of (skipped).
    std::vector<std::string> missing;
};

// The elements of the fields combined.
std::span<const char* const> policyElements();
// The account's groups field as names, in order.
std::vector<std::string> namesOf(const DataAccount& account);
// A group's home pattern for the account: "%u" made its name as one path
// segment ("/" and "\" become "_"; "." and ".." become "_").
std::string homeOf(const std::string& pattern, const std::string& accountName);
// The account's policy resolved through the groups named, first first.
Resolved resolve(const DataAccount& account, const std::vector<std::string>& groupNames,
                 const DataAccountList& groups);

}  // namespace AccountGroups
