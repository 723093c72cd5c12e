#pragma once
// One rate limit as a bucket of bytes: it fills at the rate (bytes per
// second) up to a tenth of a second's worth, a transfer takes what it moved,
// and may run it below zero with one piece; a bucket below zero lets nothing
// move until it has filled back. A rate of 0 is no limit.
//
// Threads: none of its own; the owner locks it when it is shared (see
// SpeedLimit's server-wide bucket).
#include <cstdint>

#include <win32/types.h>

namespace orva3::net {

class RateBucket {
public:
    // A bucket holds at least this much, so a slow rate still moves whole
    // pieces instead of a few bytes at a time.
    static constexpr std::int64_t LEAST_DEPTH = 16 * 1024;

    // Starts full at the rate (bytes per second; 0 none) at now (ms).
    void reset(std::int64_t bytesPerSecond, ULONGLONG now);
    // A new rate from now on; what the bucket holds stays, within the new
    // depth.
    void setRate(std::int64_t bytesPerSecond, ULONGLONG now);
    bool isLimited() const { return rate > 0; }
    // What may move now: 0 when the bucket is empty; INT64_MAX without a
    // limit.
    std::int64_t allowance(ULONGLONG now);
    // Milliseconds until the bucket holds something again (0: it does).
    int pause(ULONGLONG now);
    // Bytes that moved.
    void take(std::int64_t bytes);

private:
    void fill(ULONGLONG now);
    std::int64_t depth() const;

    std::int64_t rate = 0;
    // Thousandths of a byte, so a slow rate over one millisecond still adds.
    std::int64_t held = 0;
    ULONGLONG last = 0;
};

}  // namespace orva3::net
