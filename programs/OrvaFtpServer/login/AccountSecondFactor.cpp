#include "AccountSecondFactor.h"

#include <mutex>

#include "../records/RecoveryCodes.h"
#include "../records/TotpKey.h"
#include "../services/ProgramGlobals.h"
#include "../services/SiteLimits.h"
#include "AccountSecondFactorSteps.h"

namespace AccountSecondFactor {

namespace {

// The step taken for the account on this server (and kept across its
// restarts in its data folder), unless it or a later one was.
bool takeHere(const std::string& account, long long step, std::time_t now)
{
    return AccountSecondFactorSteps::global().take(dataConfig.getDataDir(), account, step,
                                                   static_cast<long long>(now / TotpKey::TIME_STEP));
}

std::mutex spenderLock;
RecoverySpender recoverySpender;

}  // namespace

bool isAsked(const DataAccount& account)
{
    return !account.getLimits().totpSecret.empty();
}

void split(const std::string& given, std::string& password, std::string& code)
{
    const std::size_t colon = given.rfind(':');
    password = colon == std::string::npos ? given : given.substr(0, colon);
    code = colon == std::string::npos ? std::string() : given.substr(colon + 1);
}

bool takes(const DataAccount& account, const std::string& code, std::time_t now)
{
    long long step = -1;
    if (!TotpKey::matches(account.getLimits().totpSecret, code, now, step)) return false;
    return takeHere(account.getName(), step, now) && SiteLimits::global().takeCodeStep(account.getName(), step);
}

Taken take(const DataAccount& account, const std::string& code, std::time_t now, std::size_t& left)
{
    if (takes(account, code, now)) return Taken::CODE;
    if (!RecoveryCodes::looksLikeCode(code)) return Taken::REFUSED;
    // The record as the login read it first: a code it does not hold asks
    // for no edit (a guess writes no file).
    std::vector<std::string> held = RecoveryCodes::split(account.getLimits().totpRecovery);
    if (!RecoveryCodes::spend(held, code)) return Taken::REFUSED;
    RecoverySpender spender;
    {
        std::lock_guard<std::mutex> guard(spenderLock);
        spender = recoverySpender;
    }
    return spender && spender(account.getName(), code, left) ? Taken::RECOVERY : Taken::REFUSED;
}

std::size_t recoveryLeft(const DataAccount& account)
{
    return RecoveryCodes::split(account.getLimits().totpRecovery).size();
}

void setRecoverySpender(RecoverySpender spender)
{
    std::lock_guard<std::mutex> guard(spenderLock);
    recoverySpender = std::move(spender);
}

}  // namespace AccountSecondFactor
