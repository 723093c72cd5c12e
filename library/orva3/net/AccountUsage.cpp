/*
 * Keeps an account's quota, usage and reservations as pairs of bytes and entries, and works out
 * the room left from them. An operation calls reserve first and hands the granted part back to
 * settle at its end, together with its real change. Every public method takes the lock itself.
 */
#include "orva3/net/AccountUsage.h"

#include <algorithm>
#include <limits>

namespace orva3::net {

namespace {

constexpr std::int64_t UNLIMITED = std::numeric_limits<std::int64_t>::max();

// What is left of a limit (0: none) after what is used and held.
std::int64_t left(std::int64_t limit, std::int64_t used, std::int64_t held)
{
    if (limit <= 0) return UNLIMITED;
    // Usage can exceed a quota lowered later: limit 100 with 120 used gives 0, not -20.
    return std::max<std::int64_t>(limit - used - held, 0);
}

}  // namespace

void AccountUsage::setQuota(std::int64_t bytes, std::int64_t files)
{
    std::lock_guard<std::mutex> guard(lock);
    quota.bytes = std::max<std::int64_t>(bytes, 0);
    quota.files = std::max<std::int64_t>(files, 0);
}

AccountUsage::Counts AccountUsage::getQuota() const
{
    std::lock_guard<std::mutex> guard(lock);
    return quota;
}

AccountUsage::Counts AccountUsage::getUsage() const
{
    std::lock_guard<std::mutex> guard(lock);
    return usage;
}

bool AccountUsage::isCounted() const
{
    std::lock_guard<std::mutex> guard(lock);
    return counted;
}

void AccountUsage::setUsage(Counts counts)
{
    std::lock_guard<std::mutex> guard(lock);
    usage = counts;
    counted = true;
}

void AccountUsage::add(std::int64_t bytes, std::int64_t files)
{
    std::lock_guard<std::mutex> guard(lock);
    usage.bytes = std::max<std::int64_t>(usage.bytes + bytes, 0);
    usage.files = std::max<std::int64_t>(usage.files + files, 0);
}

AccountUsage::Counts AccountUsage::getReserved() const
{
    std::lock_guard<std::mutex> guard(lock);
    return reserved;
}

AccountUsage::Counts AccountUsage::roomLeft() const
{
    // Takes no lock: the callers already hold it, and a std::mutex must not be locked twice by one
    // thread.
    return {left(quota.bytes, usage.bytes, reserved.bytes), left(quota.files, usage.files, reserved.files)};
}

AccountUsage::Counts AccountUsage::reserve(Counts wanted)
{
    std::lock_guard<std::mutex> guard(lock);
    const Counts room = roomLeft();
    // With a quota of 100 bytes, 70 used and 20 reserved, a wish for 25 is granted 10.
    const Counts granted{std::clamp<std::int64_t>(wanted.bytes, 0, room.bytes),
                         std::clamp<std::int64_t>(wanted.files, 0, room.files)};
    reserved.bytes += granted.bytes;
    reserved.files += granted.files;
    return granted;
}

void AccountUsage::settle(Counts held, Counts change)
{
    std::lock_guard<std::mutex> guard(lock);
    // Held must be what reserve granted, not what was wanted. One lock spans both steps, so no
    // session sees the room freed before the change is counted.
    reserved.bytes = std::max<std::int64_t>(reserved.bytes - held.bytes, 0);
    reserved.files = std::max<std::int64_t>(reserved.files - held.files, 0);
    usage.bytes = std::max<std::int64_t>(usage.bytes + change.bytes, 0);
    usage.files = std::max<std::int64_t>(usage.files + change.files, 0);
}

std::int64_t AccountUsage::roomFor(std::int64_t replaced) const
{
    std::lock_guard<std::mutex> guard(lock);
    // Leaves before the sum below, where adding to INT64_MAX would overflow.
    if (quota.bytes <= 0) return UNLIMITED;
    return std::max<std::int64_t>(roomLeft().bytes + std::max<std::int64_t>(replaced, 0), 0);
}

bool AccountUsage::filesFull() const
{
    std::lock_guard<std::mutex> guard(lock);
    return roomLeft().files <= 0;
}

void AccountUsage::setHome(file::FolderIdentity folder)
{
    std::lock_guard<std::mutex> guard(lock);
    home = folder;
}

bool AccountUsage::isHome(file::FolderIdentity folder) const
{
    std::lock_guard<std::mutex> guard(lock);
    // Inode 0 means no home is set; without this test an unknown folder would match it.
    return home.inode != 0 && home == folder;
}

}  // namespace orva3::net
