#pragma once
// The last hour of the server's own counters, for the web console's
// charts: every SAMPLE_SECONDS the sessions open now and the bytes moved
// so far (in and out), the oldest dropped after an hour. Sampled from the
// metrics registry (what /metrics shows) by a thread of its own.
//
// Threads: the sampling thread is this object's; stop() wakes it and waits
// for it. samples() may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

class ConsoleHistory {
public:
    static constexpr int SAMPLE_SECONDS = 30;
    static constexpr std::size_t KEPT = 3600 / SAMPLE_SECONDS;

    ConsoleHistory() = default;
    ~ConsoleHistory();
    ConsoleHistory(const ConsoleHistory&) = delete;
    ConsoleHistory& operator=(const ConsoleHistory&) = delete;

    void start();
    void stop();

    // [{"time": epoch seconds, "sessions": n, "bytes_in": n, "bytes_out": n}, ...]
    // oldest first, with a sample of this moment at the end.
    nlohmann::json samples();

private:
    struct Sample {
        long long time;
        std::int64_t sessions;
        std::int64_t bytesIn;
        std::int64_t bytesOut;
    };

    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::deque<Sample> kept;
    std::thread sampler;

    static Sample now();
    void run();
};
