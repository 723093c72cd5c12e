#pragma once
// The server's speed limits, shared by every session: a download and an
// upload limit for each session and one for the whole server, in KiB/s
// (0: none, the default). The settings change them while the server runs;
// a transfer reads them when it starts, so a change applies to the
// transfers that start afterwards.
//
// The server-wide limit is one bucket (RateBucket) that every session's
// transfer draws from, so all of them together stay within it whatever
// their number.
//
// Threads: the values are atomics, read by session threads and set by the
// thread that applies the settings; the server's bucket is taken under its
// own lock by any session thread.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <win32/types.h>

#include "orva3/net/RateBucket.h"

namespace orva3::net {

class SpeedLimit {
public:
    SpeedLimit() = default;
    SpeedLimit(const SpeedLimit&) = delete;
    SpeedLimit& operator=(const SpeedLimit&) = delete;

    // Negative values count as 0 (no limit).
    void set(int downloadKiB, int uploadKiB, int serverKiB);
    int getDownload() const { return download_.load(); }
    int getUpload() const { return upload_.load(); }
    int getServer() const { return server_.load(); }

    // The server's bucket at the server limit in force: what may move now
    // (INT64_MAX without a limit), the milliseconds until something may
    // (0: now), and the bytes that moved.
    std::int64_t serverAllowance(ULONGLONG now);
    int serverPause(ULONGLONG now);
    void takeServer(std::int64_t bytes);

private:
    // Brings the bucket to the server limit in force (under serverLock).
    void followServerRate(ULONGLONG now);

    std::mutex serverLock;
    RateBucket serverBucket;
    int serverRate = 0;
    std::atomic<int> download_{0};
    std::atomic<int> upload_{0};
    std::atomic<int> server_{0};
};

}  // namespace orva3::net
