#pragma once
// What a directory user may do: the default account of ldap.xml made the
// user's (its name, the home of ldap.xml's pattern), at the login
// (DirectoryLogin) and whenever the accounts change under a logged-in
// session (AccountRevocation), so that both judge the same account.
// Texts are the system's (Shift_JIS).
//
// Threads: any; the settings and the accounts are read under DataLock.
#include <string>

#include "../records/DataAccount.h"

namespace DirectoryAccount {

// Whether ldap.xml names a directory at all.
bool isSet();
// The default account made the name's: false (account untouched) when no
// directory is set or the default account is not there (defaultName
// receives the name ldap.xml gives it).
bool make(const std::string& name, DataAccount& account, std::string& defaultName);
// The home of the pattern ("/partners/%u") for the name: the name made one
// safe folder ('/', '\', ':' and control characters as '_'; ".", ".." and
// a name the codec does not take as "_").
std::string homeOf(const std::string& pattern, const std::string& name);

}  // namespace DirectoryAccount
