#include "orva3/net/TransferPace.h"

#include <algorithm>
#include <utility>

#include <win32/time.h>

namespace orva3::net {

TransferPace::TransferPace(std::shared_ptr<SpeedLimit> value, bool upload, int ownKiB) : limits(std::move(value)) {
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
    if (limits != nullptr) wait = std::max(wait, limits->serverPause(now));
    return wait;
}

void TransferPace::take(std::int64_t bytes) {
    own.take(bytes);
    if (limits != nullptr) limits->takeServer(bytes);
}

}  // namespace orva3::net
