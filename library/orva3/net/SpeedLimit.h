#pragma once
// The server's speed limits, shared by every session: a download and an
// upload limit for each session and one for the whole server, in KiB/s
// (0: none, the default). The settings change them while the server runs;
// a transfer reads them when it starts, so a change applies to the
// transfers that start afterwards.
//
// Threads: the values are atomics, read by session threads and set by the
// thread that applies the settings.
#include <atomic>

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

private:
    std::atomic<int> download_{0};
    std::atomic<int> upload_{0};
    std::atomic<int> server_{0};
};

}  // namespace orva3::net
