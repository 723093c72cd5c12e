#pragma once
// A recovery code taken at a login, as an edit of the running server's
// records (RunningInstallation.h): under the data folder's lock (on a
// site, in the store's transaction, which every server's edits wait for)
// the account's record is read where it lives, the code's digest taken out
// of it and the record written back before the login goes on. Two logins
// with one code, at one server or two, meet one after the other, and the
// second finds the code gone; a restart reads the record without it.
//
// No version is moved and nothing is told: taking a code is no edit an
// administrator made (the login writes its own record, 3000781).
//
// Threads: any session thread; each call is an edit of its own.
#include <cstddef>
#include <string>

namespace AccountRecoverySpend {

// Takes the code from the account of that name (its system form); left:
// the codes it still holds. False when the account holds no such code, or
// its record could not be written (then the code is not taken).
bool spend(const std::string& account, const std::string& code, std::size_t& left);

}  // namespace AccountRecoverySpend
