/*
 * Holds one operation's claim on an account's room and settles it with the usage once. Bytes come
 * from credit first, then from spare, and only the rest is asked of the usage; held adds up what
 * the usage granted. Everything must be taken before settle, which hands held over a single time.
 */
#include "orva3/session/QuotaReservation.h"

#include <algorithm>
#include <utility>

namespace orva3::session {

// A negative freed becomes 0, as a negative credit would make take ask the usage for more than the
// caller wanted.
QuotaReservation::QuotaReservation(std::shared_ptr<AccountUsage> counted, std::int64_t freed)
    : usage(std::move(counted)), credit(std::max<std::int64_t>(freed, 0))
{
}

QuotaReservation::~QuotaReservation() { settle({}); }

bool QuotaReservation::hasRoom()
{
    unreached_ = false;
    return usage == nullptr || credit > 0 || spare > 0 || usage->roomFor(0, &unreached_) > 0;
}

bool QuotaReservation::takeEntry(std::int64_t count)
{
    unreached_ = false;
    if (usage == nullptr || count <= 0) return true;
    const AccountUsage::Counts granted = usage->reserve({0, count}, &unreached_);
    if (granted.files == count) {
        held.files += count;
        return true;
    }
    // A partial grant of places is no use to the caller, so it goes straight back and held stays
    // as it was.
    usage->settle(granted, {});
    return false;
}

std::int64_t QuotaReservation::take(std::int64_t bytes)
{
    unreached_ = false;
    if (usage == nullptr || bytes <= 0) return std::max<std::int64_t>(bytes, 0);
    // Taking 100 with credit 30 and spare 20 finds 50 and asks the usage for 50; if it grants 40,
    // the result is 90 and held grows by 40.
    const std::int64_t fromCredit = std::min(bytes, credit);
    credit -= fromCredit;
    const std::int64_t fromSpare = std::min(bytes - fromCredit, spare);
    spare -= fromSpare;
    const std::int64_t had = fromCredit + fromSpare;
    if (had == bytes) return bytes;
    const AccountUsage::Counts granted = usage->reserve({bytes - had, 0}, &unreached_);
    held.bytes += granted.bytes;
    return had + granted.bytes;
}

bool QuotaReservation::takeWhole(std::int64_t bytes)
{
    const std::int64_t granted = take(bytes);
    if (granted >= bytes) return true;
    // Those 90 of 100 would become spare, so a following takeWhole(80) succeeds without asking the
    // usage and leaves 10.
    spare += granted;
    return false;
}

void QuotaReservation::settle(AccountUsage::Counts change)
{
    if (settled) return;
    settled = true;
    if (usage != nullptr) usage->settle(held, change);
}

}  // namespace orva3::session
