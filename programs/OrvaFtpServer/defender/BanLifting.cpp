/*
 * Matches a typed address or network against the active bans, giving either all matching ban
 * addresses or the one ban that fits best. Text that does not parse matches nothing.
 */
#include "BanLifting.h"

#include <algorithm>

#include "AddressPrefix.h"

namespace BanLifting {

std::vector<std::string> liftedBy(const std::vector<Ban>& bans, const std::string& given, long long now)
{
    std::vector<std::string> lifted;
    AddressPrefix typed;
    if (!AddressPrefix::parse(given, typed)) return lifted;
    const std::string address = typed.text();
    const bool single = !AddressPrefix::isPrefixText(given);
    for (const Ban& ban : bans) {
        if (!ban.isActive(now)) continue;
        AddressPrefix prefix;
        const bool covers = single && AddressPrefix::parse(ban.address, prefix) && prefix.contains(given);
        if (ban.address == address || covers) lifted.push_back(ban.address);
    }
    return lifted;
}

// The pointer refers into bans, so it is valid only while that vector is unchanged.
const Ban* banOf(const std::vector<Ban>& bans, const std::string& given, long long now)
{
    AddressPrefix typed;
    if (!AddressPrefix::parse(given, typed)) return nullptr;
    const std::vector<std::string> lifted = liftedBy(bans, given, now);
    const Ban* covering = nullptr;
    for (const Ban& ban : bans) {
        if (!ban.isActive(now) || std::find(lifted.begin(), lifted.end(), ban.address) == lifted.end()) continue;
        // An exact match wins even after a covering network was seen; otherwise the first covering
        // ban is returned.
        if (ban.address == typed.text()) return &ban;
        if (covering == nullptr) covering = &ban;
    }
    return covering;
}

}  // namespace BanLifting
