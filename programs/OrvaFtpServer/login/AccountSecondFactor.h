#pragma once
// An account's second factor at its logins (TOTP, TotpKey): whether it
// asks for one, the code a password brings after its last colon, and a
// code taken once: a code (its time step) or one before it is never taken
// again for the account, on this server, after its restart too
// (AccountSecondFactorSteps.h) and, on a site, on any of the store's
// (SiteLimits).
//
// Threads: any; the steps taken are kept under a lock of their own.
#include <ctime>
#include <string>

#include "../records/DataAccount.h"

namespace AccountSecondFactor {

bool isAsked(const DataAccount& account);
// "secret:123456" as "secret" and "123456"; a password without a colon
// brings no code.
void split(const std::string& given, std::string& password, std::string& code);
// Whether the code is the account's at now (one step either side) and no
// code of its step or a later one was taken; the step taken when it is.
bool takes(const DataAccount& account, const std::string& code, std::time_t now);

}  // namespace AccountSecondFactor
