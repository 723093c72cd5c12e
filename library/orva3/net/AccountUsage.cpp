#include "orva3/net/AccountUsage.h"

#include <algorithm>
#include <limits>

namespace orva3::net {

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

std::int64_t AccountUsage::roomFor(std::int64_t replaced) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (quota.bytes <= 0) return std::numeric_limits<std::int64_t>::max();
    return std::max<std::int64_t>(quota.bytes - usage.bytes + std::max<std::int64_t>(replaced, 0), 0);
}

bool AccountUsage::filesFull() const
{
    std::lock_guard<std::mutex> guard(lock);
    return quota.files > 0 && usage.files >= quota.files;
}

}  // namespace orva3::net
