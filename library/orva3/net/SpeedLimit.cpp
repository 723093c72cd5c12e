/*
 * Holds the session and server limits as atomics and charges transfers against one shared bucket.
 * A new server limit reaches that bucket only when a transfer next asks for its allowance or
 * pause.
 */
#include "orva3/net/SpeedLimit.h"

#include <algorithm>

namespace orva3::net {

void SpeedLimit::set(int downloadKiB, int uploadKiB, int serverKiB) {
    download_.store(std::max(downloadKiB, 0));
    upload_.store(std::max(uploadKiB, 0));
    server_.store(std::max(serverKiB, 0));
}

void SpeedLimit::followServerRate(ULONGLONG now) {
    const int wanted = server_.load();
    // An unchanged limit leaves the bucket untouched; a new 100 KiB/s becomes setRate(102400).
    if (wanted == serverRate) return;
    serverRate = wanted;
    serverBucket.setRate(static_cast<std::int64_t>(wanted) * 1024, now);
}

std::int64_t SpeedLimit::serverAllowance(ULONGLONG now) {
    std::lock_guard<std::mutex> guard(serverLock);
    followServerRate(now);
    return serverBucket.allowance(now);
}

int SpeedLimit::serverPause(ULONGLONG now) {
    std::lock_guard<std::mutex> guard(serverLock);
    followServerRate(now);
    return serverBucket.pause(now);
}

void SpeedLimit::takeServer(std::int64_t bytes) {
    std::lock_guard<std::mutex> guard(serverLock);
    serverBucket.take(bytes);
}

}  // namespace orva3::net
