/*
 * Keeps one account's usage, reservations and quota, and hands out room from them. Without a
 * ledger, room is the quota less what is used and reserved. With one, topUp moves granted room
 * into the pool, reserve moves it from the pool to reserved, and settle returns it to the ledger.
 * The public methods take the lock, and the private helpers rely on it being held.
 */
#include "orva3/session/AccountUsage.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orva3::session {

namespace {

using Counts = AccountUsage::Counts;

// Adding to this value would overflow, so an unlimited count has to be sorted out before any sum.
constexpr std::int64_t UNLIMITED = std::numeric_limits<std::int64_t>::max();

// What is left of a limit (0: none) after what is used and held.
std::int64_t left(std::int64_t limit, std::int64_t used, std::int64_t held)
{
    if (limit <= 0) return UNLIMITED;
    // Usage can stand above the limit, for example after the quota was lowered: 100 less 90 used
    // and 20 held is 0, not -10.
    return std::max<std::int64_t>(limit - used - held, 0);
}

// Only the counts a limit holds to are the ledger's: the others it never
// granted.
Counts limited(Counts counts, Counts quota)
{
    // With a quota of 1000 bytes and no file limit, {300, 2} becomes {300, 0}.
    return {quota.bytes > 0 ? counts.bytes : 0, quota.files > 0 ? counts.files : 0};
}

}  // namespace

void AccountUsage::setQuota(std::int64_t bytes, std::int64_t files)
{
    std::lock_guard<std::mutex> guard(lock);
    quota.bytes = std::max<std::int64_t>(bytes, 0);
    quota.files = std::max<std::int64_t>(files, 0);
}

Counts AccountUsage::getQuota() const
{
    std::lock_guard<std::mutex> guard(lock);
    return quota;
}

Counts AccountUsage::getUsage() const
{
    std::lock_guard<std::mutex> guard(lock);
    return usage;
}

bool AccountUsage::isCounted()
{
    std::lock_guard<std::mutex> guard(lock);
    if (ledger == nullptr) return counted;
    // The site's count as it stands now, when it can be read.
    Counts site;
    // When the read fails, the answer is what this process already knew, and usage stays as it
    // was.
    if (!ledger->read(site)) return counted;
    usage = site;
    counted = true;
    return true;
}

std::uint64_t AccountUsage::measureMark() const
{
    std::lock_guard<std::mutex> guard(lock);
    return changes;
}

bool AccountUsage::setMeasured(std::uint64_t mark, Counts counts)
{
    std::lock_guard<std::mutex> guard(lock);
    // Both checks are needed. An operation that began before the mark and still runs shows only in
    // reserved; one that began and ended since shows only in changes.
    if (changes != mark || reserved.bytes != 0 || reserved.files != 0) return false;
    setCounted(counts);
    return true;
}

void AccountUsage::setUsage(Counts counts)
{
    std::lock_guard<std::mutex> guard(lock);
    setCounted(counts);
}

void AccountUsage::setCounted(Counts counts)
{
    // Called with the lock held, which a std::mutex can't take twice. Counting this as a change
    // also voids every mark taken earlier.
    ++changes;
    usage = counts;
    counted = true;
    if (ledger != nullptr) ledger->write(counts);
}

void AccountUsage::add(std::int64_t bytes, std::int64_t files)
{
    std::lock_guard<std::mutex> guard(lock);
    ++changes;
    usage.bytes = std::max<std::int64_t>(usage.bytes + bytes, 0);
    usage.files = std::max<std::int64_t>(usage.files + files, 0);
    // Nothing was reserved for this change, so no room goes back. The ledger gets the change
    // itself, not the local result held at 0.
    if (ledger != nullptr) ledger->settle({}, {bytes, files});
}

Counts AccountUsage::getReserved() const
{
    std::lock_guard<std::mutex> guard(lock);
    return reserved;
}

Counts AccountUsage::roomLeft() const
{
    if (ledger != nullptr) {
        // The site's room is what the ledger granted this server.
        return {quota.bytes > 0 ? pool.bytes : UNLIMITED, quota.files > 0 ? pool.files : UNLIMITED};
    }
    return {left(quota.bytes, usage.bytes, reserved.bytes), left(quota.files, usage.files, reserved.files)};
}

bool AccountUsage::topUp(Counts need)
{
    // A need of 0 or less means the pool already covers it, and then the ledger isn't asked.
    need = limited(need, quota);
    if (ledger == nullptr || (need.bytes <= 0 && need.files <= 0)) return true;
    // Bytes are asked for in chunks, files exactly: a need of 1000 bytes asks for 262144.
    const Counts ask{need.bytes > 0 ? std::max(need.bytes, LEDGER_CHUNK) : 0, std::max<std::int64_t>(need.files, 0)};
    // Starts from the known usage, so a ledger that grants without reading the site's count leaves
    // it unchanged.
    Counts site = usage;
    const std::optional<Counts> got = ledger->take(ask, quota, site);
    if (!got) return false;
    usage = site;
    pool.bytes += got->bytes;
    pool.files += got->files;
    return true;
}

Counts AccountUsage::reserve(Counts wanted, bool* unreached)
{
    std::lock_guard<std::mutex> guard(lock);
    ++changes;
    // Only what the pool lacks is asked for: 300000 wanted with 262144 in the pool needs 37856.
    // After a failed request, the pool is still handed out below.
    const bool asked = ledger == nullptr || topUp({wanted.bytes - pool.bytes, wanted.files - pool.files});
    const Counts room = roomLeft();
    const Counts granted{std::clamp<std::int64_t>(wanted.bytes, 0, room.bytes),
                         std::clamp<std::int64_t>(wanted.files, 0, room.files)};
    if (unreached != nullptr) *unreached = !asked && (granted.bytes < wanted.bytes || granted.files < wanted.files);
    if (ledger != nullptr) {
        // A count without a limit never came from the pool; taking it off would drive the pool
        // below 0.
        const Counts fromPool = limited(granted, quota);
        pool.bytes -= fromPool.bytes;
        pool.files -= fromPool.files;
    }
    reserved.bytes += granted.bytes;
    reserved.files += granted.files;
    return granted;
}

void AccountUsage::settle(Counts held, Counts change)
{
    std::lock_guard<std::mutex> guard(lock);
    ++changes;
    reserved.bytes = std::max<std::int64_t>(reserved.bytes - held.bytes, 0);
    reserved.files = std::max<std::int64_t>(reserved.files - held.files, 0);
    usage.bytes = std::max<std::int64_t>(usage.bytes + change.bytes, 0);
    usage.files = std::max<std::int64_t>(usage.files + change.files, 0);
    if (ledger == nullptr) return;
    Counts back = limited(held, quota);
    // No operation of the account runs here: the pool goes back too, for
    // the other servers.
    if (reserved.bytes == 0 && reserved.files == 0) {
        back.bytes += pool.bytes;
        back.files += pool.files;
        // Emptied because this room now goes back to the ledger and must not be granted here
        // again.
        pool = {};
    }
    if (back.bytes != 0 || back.files != 0 || change.bytes != 0 || change.files != 0) ledger->settle(back, change);
}

std::int64_t AccountUsage::roomFor(std::int64_t replaced, bool* unreached)
{
    std::lock_guard<std::mutex> guard(lock);
    if (unreached != nullptr) *unreached = false;
    // Has to come before the sum below, which would overflow with UNLIMITED.
    if (quota.bytes <= 0) return UNLIMITED;
    const bool asked = ledger == nullptr || pool.bytes > 0 || topUp({1, 0});
    // The replaced file's bytes count as room: with none left, replacing 500 bytes still allows
    // 500.
    const std::int64_t room = std::max<std::int64_t>(roomLeft().bytes + std::max<std::int64_t>(replaced, 0), 0);
    if (unreached != nullptr) *unreached = !asked && room <= 0;
    return room;
}

bool AccountUsage::filesFull(bool* unreached)
{
    std::lock_guard<std::mutex> guard(lock);
    // One file is enough to answer, and a grant stays in the pool for the reservation that
    // follows. Without a file quota nothing is asked and the room is unlimited.
    const bool asked = ledger == nullptr || pool.files > 0 || topUp({0, 1});
    const bool full = roomLeft().files <= 0;
    if (unreached != nullptr) *unreached = !asked && full;
    return full;
}

void AccountUsage::setLedger(std::shared_ptr<UsageLedger> value)
{
    std::lock_guard<std::mutex> guard(lock);
    ledger = std::move(value);
}

bool AccountUsage::hasLedger() const
{
    std::lock_guard<std::mutex> guard(lock);
    return ledger != nullptr;
}

void AccountUsage::setHome(storage::FolderKey folder)
{
    std::lock_guard<std::mutex> guard(lock);
    home = std::move(folder);
}

bool AccountUsage::isHome(const storage::FolderKey& folder) const
{
    std::lock_guard<std::mutex> guard(lock);
    // An unset home matches no folder, not even one whose key is empty too.
    return !home.empty() && home == folder;
}

}  // namespace orva3::session
