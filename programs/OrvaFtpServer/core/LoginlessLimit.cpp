/*
 * Keeps a token bucket per client key, in memory only, and refuses a key whose bucket holds less
 * than one token. Admitting only looks; the charge comes when a session ends without a login. No
 * timer runs: a bucket is brought up to date from the elapsed time whenever it is touched.
 */
#include "LoginlessLimit.h"

#include <arpa/inet.h>
#include <time.h>

#include <algorithm>
#include <iterator>

namespace {
// Addresses whose buckets are full again are forgotten once the map holds
// this many.
constexpr std::size_t PRUNE_AT = 4096;
}  // namespace

std::string LoginlessLimit::keyOf(const std::string& address)
{
    if (address.find(':') == std::string::npos) return address;
    in6_addr bytes{};
    if (inet_pton(AF_INET6, address.c_str(), &bytes) != 1) return address;
    // The lower eight bytes are cleared, so 2001:db8:1:2:3:4:5:6 counts as 2001:db8:1:2::/64.
    for (int at = 8; at < 16; ++at) bytes.s6_addr[at] = 0;
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, &bytes, text, sizeof text) == nullptr) return address;
    return std::string(text) + "/64";
}

LoginlessLimit& LoginlessLimit::global()
{
    static LoginlessLimit limit;
    return limit;
}

void LoginlessLimit::setPerMinute(int value)
{
    std::lock_guard<std::mutex> guard(lock);
    // A reload with the same bound keeps what the addresses have used.
    if (std::max(0, value) == perMinute) return;
    perMinute = std::max(0, value);
    // The old token counts were measured against the old bound, so every address starts full under
    // the new one.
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
    // With 30 per minute, 10 seconds add 30 * 10 / 60 = 5 tokens, never beyond 30.
    bucket.tokens = std::min<double>(perMinute, bucket.tokens + seconds * perMinute / 60.0);
    bucket.updated = now;
}

LoginlessLimit::Bucket& LoginlessLimit::bucketOf(const std::string& address, double now)
{
    if (buckets.size() >= PRUNE_AT) {
        for (auto each = buckets.begin(); each != buckets.end();) {
            refill(each->second, now);
            // A full bucket equals a new one, so erasing it forgets no charge.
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
    auto found = buckets.find(keyOf(address));
    // An address without a bucket has no charge outstanding; none is created here, so admitted
    // connections alone do not grow the map.
    if (found == buckets.end()) return true;
    refill(found->second, now());
    return found->second.tokens >= 1.0;
}

void LoginlessLimit::endedWithoutLogin(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    if (perMinute == 0) return;
    Bucket& bucket = bucketOf(keyOf(address), now());
    // The floor at 0 means sessions ending together leave no debt: one token is back after 60 /
    // perMinute seconds.
    bucket.tokens = std::max(0.0, bucket.tokens - 1.0);
}
