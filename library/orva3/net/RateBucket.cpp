/*
 * Keeps a balance in thousandths of a byte that grows with the time passed and shrinks by what was
 * moved. Callers ask for the allowance, move data, then report it with take; while the balance is
 * not positive, pause tells how long to wait.
 */
#include "orva3/net/RateBucket.h"

#include <algorithm>
#include <limits>

namespace orva3::net {

std::int64_t RateBucket::depth() const { return std::max(rate / 10, LEAST_DEPTH) * 1000; }

void RateBucket::reset(std::int64_t bytesPerSecond, ULONGLONG now) {
    rate = std::max<std::int64_t>(bytesPerSecond, 0);
    held = depth();
    last = now;
}

void RateBucket::setRate(std::int64_t bytesPerSecond, ULONGLONG now) {
    // Time up to now is credited at the old rate.
    fill(now);
    const bool wasLimited = rate > 0;
    rate = std::max<std::int64_t>(bytesPerSecond, 0);
    held = wasLimited ? std::min(held, depth()) : depth();
}

void RateBucket::fill(ULONGLONG now) {
    if (now <= last) return;
    const std::int64_t elapsed = static_cast<std::int64_t>(now - last);
    last = now;
    if (rate <= 0) return;
    // rate bytes per second are rate thousandths of a byte per millisecond.
    held = std::min(held + elapsed * rate, depth());
}

std::int64_t RateBucket::allowance(ULONGLONG now) {
    if (rate <= 0) return std::numeric_limits<std::int64_t>::max();
    fill(now);
    // A fraction of a byte still allows one, so 0 comes only when pause is positive.
    return held > 0 ? std::max<std::int64_t>(held / 1000, 1) : 0;
}

int RateBucket::pause(ULONGLONG now) {
    if (rate <= 0) return 0;
    fill(now);
    if (held > 0) return 0;
    // Until the bucket is back above zero, at least a millisecond.
    const std::int64_t missing = -held + 1;
    // Rounded up: 5001 missing at rate 1000 gives 6 ms.
    return static_cast<int>(std::min<std::int64_t>((missing + rate - 1) / rate, 1000));
}

void RateBucket::take(std::int64_t bytes) {
    if (rate <= 0 || bytes <= 0) return;
    held -= bytes * 1000;
}

}  // namespace orva3::net
