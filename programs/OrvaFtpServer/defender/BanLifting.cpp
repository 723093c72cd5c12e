#include "BanLifting.h"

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

}  // namespace BanLifting
