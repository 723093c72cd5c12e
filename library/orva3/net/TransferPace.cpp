/*
 * Holds a transfer to two buckets, its own and the server's shared one: the caller asks allowance,
 * waits for pause when it is 0, and reports with take what moved.
 */
#include "orva3/net/TransferPace.h"

#include <algorithm>
#include <utility>

#include <win32/time.h>

namespace orva3::net {

std::atomic<std::int64_t> TransferPace::movedIn{0};
std::atomic<std::int64_t> TransferPace::movedOut{0};

TransferPace::TransferPace(std::shared_ptr<SpeedLimit> value, bool upload, int ownKiB)
    : limits(std::move(value)), upload(upload) {
    // Own limit first, then the settings' for the direction, then 0, which the bucket treats as no
    // limit; 512 becomes 524288 bytes a second.
    const int kib = ownKiB > 0 ? ownKiB : limits == nullptr ? 0 : upload ? limits->getUpload() : limits->getDownload();
    own.reset(static_cast<std::int64_t>(kib) * 1024, GetTickCount64());
}

std::int64_t TransferPace::allowance() {
    const ULONGLONG now = GetTickCount64();
    std::int64_t allowed = own.allowance(now);
    if (allowed > 0 && limits != nullptr) allowed = std::min(allowed, limits->serverAllowance(now));
    return allowed;
}

int TransferPace::pause() {
    const ULONGLONG now = GetTickCount64();
    int wait = own.pause(now);
    // Both buckets must have room, so the longer wait counts.
    if (limits != nullptr) wait = std::max(wait, limits->serverPause(now));
    return wait;
}

void TransferPace::take(std::int64_t bytes) {
    own.take(bytes);
    if (limits != nullptr) limits->takeServer(bytes);
    // A plain atomic add per chunk: no lock on the transfer's path.
    if (bytes > 0) (upload ? movedIn : movedOut).fetch_add(bytes, std::memory_order_relaxed);
}

std::int64_t TransferPace::moved(bool upload) {
    return (upload ? movedIn : movedOut).load(std::memory_order_relaxed);
}

}  // namespace orva3::net
