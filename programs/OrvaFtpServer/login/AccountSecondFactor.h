#pragma once
// An account's second factor at its logins (TOTP, TotpKey): whether it
// asks for one, the code a password brings after its last colon, and a
// code taken once: a code (its time step) or one before it is never taken
// again for the account, on this server, after its restart too
// (AccountSecondFactorSteps.h) and, on a site, on any of the store's
// (SiteLimits).
//
// In place of a code the account may give one of its recovery codes
// (RecoveryCodes.h), each taken once: out of its record, where the record
// lives, before the login goes on (the spender the running server sets:
// AccountRecoverySpend.h), so that no server takes it again, after a
// restart neither.
//
// Threads: any; the steps taken are kept under a lock of their own.
#include <cstddef>
#include <ctime>
#include <functional>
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

// What a code given was taken as.
enum class Taken { REFUSED, CODE, RECOVERY };
// takes, and else one of the account's recovery codes taken; left: the
// recovery codes the account still holds once one was taken.
Taken take(const DataAccount& account, const std::string& code, std::time_t now, std::size_t& left);
// The recovery codes the account holds.
std::size_t recoveryLeft(const DataAccount& account);

// Takes a recovery code out of the account's record (its name's system
// form), false when the record holds no such code; left as take's. Set
// once by the running server before it takes logins; none set: no
// recovery code is taken.
using RecoverySpender = std::function<bool(const std::string& account, const std::string& code, std::size_t& left)>;
void setRecoverySpender(RecoverySpender spender);

}  // namespace AccountSecondFactor
