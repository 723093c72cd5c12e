/*
 * Turns the settings' rows into a policy of plain values, correcting the threshold and ban times
 * so that banTime always has a time to give, and answers by repeat number and allow list.
 */
#include "DefenderPolicy.h"

#include <algorithm>

#include "../records/DataDefender.h"

DefenderPolicy DefenderPolicy::of(const DataDefender& source)
{
    const DataDefender settings(source);  // one consistent copy
    using Row = DefenderSettings::Row;
    DefenderPolicy policy;
    policy.enabled = settings.isOn(Row::ENABLED);
    policy.windowSeconds = settings.getInt(Row::WINDOW);
    policy.threshold = std::max(1, settings.getInt(Row::THRESHOLD));
    // Must stand in the order of Offence, since the loop pairs rows and weights by position.
    const Row weightRows[] = {Row::WEIGHT_FAILED_LOGIN, Row::WEIGHT_NO_LOGIN, Row::WEIGHT_LINE_BOUND, Row::WEIGHT_RULE,
                              Row::WEIGHT_TLS, Row::WEIGHT_KEY_PROBE};
    for (int at = 0; at < static_cast<int>(Offence::COUNT); ++at) policy.weights[at] = settings.getInt(weightRows[at]);
    policy.banSeconds.clear();
    for (const std::string& item : SettingRows::splitList(settings.getText(Row::BAN_TIMES))) {
        // Items other than one to nine digits are skipped, so stoll can neither throw nor
        // overflow.
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) continue;
        policy.banSeconds.push_back(std::max(1LL, std::stoll(item)));
    }
    // banTime reads the entry at size() - 1, so the list must not be empty.
    if (policy.banSeconds.empty()) policy.banSeconds.push_back(900);
    policy.banMemorySeconds = settings.getNumber(Row::BAN_MEMORY);
    policy.ipv6Prefix = settings.getInt(Row::IPV6_PREFIX);
    for (const std::string& item : SettingRows::splitList(settings.getText(Row::ALLOW_LIST))) {
        AddressPrefix prefix;
        if (AddressPrefix::parse(item, prefix)) policy.allow.push_back(prefix);
    }
    policy.perAddressLimit = settings.getInt(Row::PER_ADDRESS_LIMIT);
    policy.accountFailures = settings.getInt(Row::ACCOUNT_FAILURES);
    policy.accountWindowSeconds = settings.getInt(Row::ACCOUNT_WINDOW);
    policy.accountLockSeconds = settings.getInt(Row::ACCOUNT_LOCK_TIME);
    return policy;
}

// Repeats past the list's end keep its last time: with 900, 3600 and 86400, repeat 2 gives 3600
// and repeat 5 gives 86400. A repeat below 1 counts as 1.
long long DefenderPolicy::banTime(int repeat) const
{
    const std::size_t at = static_cast<std::size_t>(std::max(1, repeat) - 1);
    return banSeconds[std::min(at, banSeconds.size() - 1)];
}

bool DefenderPolicy::isAllowed(const std::string& address) const
{
    return std::any_of(allow.begin(), allow.end(), [&](const AddressPrefix& p) { return p.contains(address); });
}
