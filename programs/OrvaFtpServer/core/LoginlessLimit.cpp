#include "LoginlessLimit.h"

#include <time.h>

#include <algorithm>
#include <iterator>

namespace {
// Addresses whose buckets are full again are forgotten once the map holds
// this many.
constexpr std::size_t PRUNE_AT = 4096;
}  // namespace

LoginlessLimit& LoginlessLimit::global()
{
    static LoginlessLimit limit;
    return limit;
}

void LoginlessLimit::setPerMinute(int value)
{
    std::lock_guard<std::mutex> guard(lock);
    perMinute = std::max(0, value);
    buckets.clear();
}

double LoginlessLimit::now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void LoginlessLimit::refill(Bucket& bucket, double now) const
{
    const double seconds = now - bucket.updated;
    bucket.tokens = std::min<double>(perMinute, bucket.tokens + seconds * perMinute / 60.0);
    bucket.updated = now;
}

LoginlessLimit::Bucket& LoginlessLimit::bucketOf(const std::string& address, double now)
{
    if (buckets.size() >= PRUNE_AT) {
        for (auto each = buckets.begin(); each != buckets.end();) {
            refill(each->second, now);
            each = each->second.tokens >= perMinute ? buckets.erase(each) : std::next(each);
        }
    }
    Bucket& bucket = buckets.try_emplace(address, Bucket{static_cast<double>(perMinute), now}).first->second;
    refill(bucket, now);
    return bucket;
}

bool LoginlessLimit::admit(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (perMinute == 0) return true;
    auto found = buckets.find(address);
    if (found == buckets.end()) return true;
    refill(found->second, now());
    return found->second.tokens >= 1.0;
}

void LoginlessLimit::endedWithoutLogin(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (perMinute == 0) return;
    Bucket& bucket = bucketOf(address, now());
    bucket.tokens = std::max(0.0, bucket.tokens - 1.0);
}
