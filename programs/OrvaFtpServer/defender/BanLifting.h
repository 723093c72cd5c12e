#pragma once
// Which bans a lift of a typed address takes away: the ban of that address
// or prefix, and for a client's own address also the ban of the prefix it
// was banned by (an IPv6 client is banned by its /64). The ban list's
// editors (orva-ftpd-admin, the admin API) lift alike.
#include <string>
#include <vector>

#include "BanStore.h"

namespace BanLifting {

// The addresses of the bans in force at now that lifting given ends, in
// the list's order; empty when given is no address or prefix, or none is.
std::vector<std::string> liftedBy(const std::vector<Ban>& bans, const std::string& given, long long now);

// The one ban a typed address names as a record (its version is the one a
// lift that says what it read is held to): the ban of that address or
// prefix, else the first ban in force whose prefix holds the address;
// null when none is.
const Ban* banOf(const std::vector<Ban>& bans, const std::string& given, long long now);

}  // namespace BanLifting
