#pragma once
// The operations on the defender's ban list between starts (orva-ftpd-admin
// ban ..., the admin API's /bans and the web console's bans page): an
// address or prefix and a ban's time checked alike by every caller, and a
// ban added, lifted or every ban cleared on an installation's list
// (RecordSource::banList: the data folder's file, or a store's table that
// every server follows). The running server's own defender bans and lifts
// at once through the same checks (the admin API).
#include <optional>
#include <string>
#include <vector>

#include "../defender/BanStore.h"
#include "AdminError.h"
#include "AdminInstallation.h"

namespace BanOperations {

// The longest ban an administrator may give.
constexpr long long MAX_SECONDS = 365LL * 86400;

// An address or a prefix in its kept form ("192.0.2.0/24"); refused as bad
// input otherwise (field "address").
std::string canonical(const std::string& text);
// A ban's time in seconds, 1 to MAX_SECONDS (field "seconds").
long long seconds(const std::string& text);

// The bans in force now.
AdminOutcome list(AdminInstallation& installation, std::vector<Ban>& bans);
// The ban a typed address names (BanLifting::banOf); refused as unknown
// when none is in force.
AdminOutcome find(AdminInstallation& installation, const std::string& address, Ban& found);
// seconds 0: the defender's ban time for the address's repeat.
AdminOutcome add(AdminInstallation& installation, const std::string& address, long long seconds, Ban& made);
// The ban of the address or prefix, and for a client's own address that of
// the prefix it falls in; lifted receives what was lifted. With the
// version its lifter read, the one ban find() names alone, refused as
// STALE (nothing lifted) when another ban of it came since.
AdminOutcome remove(AdminInstallation& installation, const std::string& address, std::vector<std::string>& lifted,
                    const std::optional<long long>& version = std::nullopt);

// The refusal of a lift whose lifter read another version of the ban.
[[noreturn]] void refuseStale(const Ban& ban, long long expected);

// A version as typed (--if-version, a form): a whole number from 0 on, or
// false.
bool parseVersion(const std::string& word, long long& version);
AdminOutcome clear(AdminInstallation& installation);

}  // namespace BanOperations
