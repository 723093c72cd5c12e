#pragma once
// The speed limits one transfer keeps: its session's download or upload
// limit (a bucket of its own, read from the settings at the transfer's
// start) and the server's limit, whose bucket every session shares. What
// may move now is what both allow.
//
// Every byte a transfer takes is also added to the process's count of
// bytes moved (uploads and downloads apart) as it moves, so that what
// reads the count (the server's metrics, the console's chart) follows a
// long transfer while it runs, not only at its end.
//
// Threads: one transfer's pace is its own thread's; the counts are atomic
// and read by any thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "orva3/net/RateBucket.h"
#include "orva3/net/SpeedLimit.h"

namespace orva3::net {

class TransferPace {
public:
    // limits null: no limit at all. ownKiB above 0 is the session's own
    // limit in place of the settings' (an account's speed).
    TransferPace(std::shared_ptr<SpeedLimit> limits, bool upload, int ownKiB = 0);

    // Bytes that may move now (INT64_MAX when nothing limits them, 0 when
    // a bucket is empty).
    std::int64_t allowance();
    // Milliseconds until something may move again (0: now).
    int pause();
    // Bytes that moved.
    void take(std::int64_t bytes);

    // Bytes every transfer of the process moved so far, in (uploads) or
    // out (downloads).
    static std::int64_t moved(bool upload);

private:
    std::shared_ptr<SpeedLimit> limits;
    RateBucket own;
    bool upload;
    static std::atomic<std::int64_t> movedIn;
    static std::atomic<std::int64_t> movedOut;
};

}  // namespace orva3::net
