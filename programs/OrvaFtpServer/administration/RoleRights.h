#pragma once
// What a console administrator may change: a role, named or a set of
// permissions. A permission is one of the admin API's route groups (the
// path's first segment: "accounts" for /accounts and /accounts/bob/...),
// and lets its holder write there; every administrator reads every page.
//
// The named roles:
//     full                 every permission
//     accounts-and-shares  accounts, groups and shares (account holders' help desk)
//     read-only            none
//     custom               the permissions listed with it
//
// The admin API's own callers (its UNIX socket's owner, the TCP listener's
// token) hold no role: they are the installation's owner. Roles are the
// console's.
#include <string>
#include <vector>

namespace RoleRights {

extern const char* const FULL;                 // "full"
extern const char* const ACCOUNTS_AND_SHARES;  // "accounts-and-shares"
extern const char* const READ_ONLY;            // "read-only"
extern const char* const CUSTOM;               // "custom"

// Every permission, in the order the console shows them.
const std::vector<std::string>& permissions();
// The named roles, then "custom".
const std::vector<std::string>& roles();

// The role and its permissions as given, checked: a named role takes no
// permissions (they follow from it), "custom" takes one or more known
// ones, kept in permissions()'s order without repeats. Refused (INPUT,
// naming "role" or "permissions") otherwise.
void check(const std::string& role, std::vector<std::string>& permissionsGiven);

// The permissions the role holds (a custom role's are its own).
std::vector<std::string> held(const std::string& role, const std::vector<std::string>& custom);
bool permits(const std::string& role, const std::vector<std::string>& custom, const std::string& permission);

// The permission a request to the admin API needs (its path without the
// console's /api): "" for a read any administrator may make, otherwise its
// route group ("full" for a write of a path no group holds: only full
// permits it, and the route table answers it 404 or 405 as for anyone).
std::string neededFor(const std::string& method, const std::string& path);

// A role as one word of the administrators' file: the name, or
// "custom=bans+hooks"; and back (false when it does not read).
std::string word(const std::string& role, const std::vector<std::string>& custom);
bool fromWord(const std::string& text, std::string& role, std::vector<std::string>& custom);

}  // namespace RoleRights
