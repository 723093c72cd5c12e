#include "AccountSecondFactor.h"

#include <map>
#include <mutex>

#include "../records/TotpKey.h"
#include "../services/SiteLimits.h"

namespace AccountSecondFactor {

namespace {

std::mutex stepsLock;
// The last step taken of each account on this server.
std::map<std::string, long long> takenSteps;

// The step taken for the account here, unless it or a later one was.
bool takeHere(const std::string& account, long long step)
{
    std::lock_guard<std::mutex> guard(stepsLock);
    const auto [kept, added] = takenSteps.emplace(account, step);
    if (added) return true;
    if (kept->second >= step) return false;
    kept->second = step;
    return true;
}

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
    return takeHere(account.getName(), step) && SiteLimits::global().takeCodeStep(account.getName(), step);
}

}  // namespace AccountSecondFactor
