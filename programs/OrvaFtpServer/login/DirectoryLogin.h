#pragma once
// A login whose name none of the server's own accounts holds, asked of the
// LDAP directory where ldap.xml names one (the server's own accounts come
// first: an administrator's own account keeps working while the directory
// is down). The directory answers who the user is and whether the
// password (or the key's holder) is right; the default account of
// ldap.xml answers what the user may do: its copy becomes the login's
// account, under the user's name as the directory holds it (every spelling
// the directory matches is one account), with the user's own home
// (DirectoryAccount) and the directory's SSH keys in place of its own.
//
// Threads: the session's own; the settings and the default account are
// copied under their locks, the directory is asked outside them.
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "../services/DirectoryAnswers.h"
#include "AccountDirectory.h"

namespace DirectoryLogin {

struct Asked {
    // False: no directory is set (or the name cannot be a directory's).
    bool asked = false;
    // The external source answered (IdentitySources.h), not the LDAP
    // directory: its user is judged by its source alone.
    bool external = false;
    AccountDirectory::Answer answer = AccountDirectory::Answer::NOT_FOUND;
    // FOUND but the default account is missing: nobody may log in so.
    bool noDefaultAccount = false;
    std::string defaultAccount;
    // FOUND and WRONG_SECRET: the user's name as the directory holds it,
    // whatever spelling was given: the account's name (its home, quota,
    // sessions and lock).
    std::string name;
    // UNAVAILABLE: why; FOUND: the user's directory groups.
    std::string reason;
    std::vector<std::string> groups;
};

// Whether a directory is set at all.
bool isSet();
// Asks the directory of the name: with the password (a password login;
// keyLogin false) or for its keys. FOUND with a default account: account
// becomes the directory user's.
Asked ask(const std::string& name, const std::string& password, bool keyLogin, DataAccount& account);
// A logged-in user asked again (DirectoryAnswers' asker): whether the
// directory still finds the name (as it holds it; a name its filter no
// longer matches, a disabled user's where the filter says so, is GONE), its
// groups, and the home its entry names now, kept for the name as a login
// keeps it.
DirectoryAnswers::Found askAgain(const std::string& name, std::vector<std::string>& groups);
// A found user's account through the account groups its directory groups
// name (by name), then the default account's own.
DataAccount throughGroups(const DataAccount& account, const std::vector<std::string>& directoryGroups);
}  // namespace DirectoryLogin
