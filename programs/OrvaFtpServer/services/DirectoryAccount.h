#pragma once
// What a directory user may do: the default account of ldap.xml made the
// user's (its name, its home), at the login (DirectoryLogin) and whenever
// the accounts change under a logged-in session (AccountRevocation), so
// that both judge the same account and the same home.
//
// The home, in the default account's storage:
// - the directory's own, where ldap.xml names the attribute that holds it
//   and the user's entry has it: a folder below the FTP root, or a prefix
//   in the default account's object store, as an account names its own
//   (one that names the root or the store's top is passed over);
// - else the default account's home where it holds "%u" (its folder, or
//   its object store's prefix), the user's name made one safe folder;
// - else ldap.xml's home pattern: below the FTP root on the local disk,
//   below the default account's prefix in an object store.
// Never one home for every user: "%u" is always filled in.
//
// Texts are the system's (Shift_JIS); an object store's keys are UTF-8,
// and so is the name made a folder of its prefix.
//
// Threads: any; the settings and the accounts are read under DataLock, the
// directory's homes given at logins under a lock of their own.
#include <string>

#include "../records/DataAccount.h"

namespace DirectoryAccount {

// Whether ldap.xml names a directory at all.
bool isSet();
// The default account made the name's (name as the directory holds it),
// its home the directory's (directoryHome, the system's text; empty: the
// entry has none) or made: false (account untouched) when no directory is
// set or the default account is not there (defaultName receives the name
// ldap.xml gives it). The directory's home is kept for the name, for the
// next form.
bool make(const std::string& name, const std::string& directoryHome, DataAccount& account,
          std::string& defaultName);
// The same for a logged-in user, with the home the directory gave at the
// name's last login: the account its login made.
bool make(const std::string& name, DataAccount& account, std::string& defaultName);
// The home set on account, a copy of the default account under the user's
// name: as above, pattern ldap.xml's.
void placeHome(DataAccount& account, const std::string& pattern, const std::string& directoryHome);
// The home of the pattern ("/partners/%u") for the name: the name made one
// safe folder ('/', '\', ':' and control characters as '_'; ".", ".." and
// a name the codec does not take as "_").
std::string homeOf(const std::string& pattern, const std::string& name);

}  // namespace DirectoryAccount
