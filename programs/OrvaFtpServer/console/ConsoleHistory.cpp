/*
 * Keeps a rolling window of server counters, filled by a background thread and read out as JSON.
 * start() launches run(), which adds a sample and then sleeps on the condition variable; one mutex
 * guards the window and the stop flag. The thread uses the object's members, so the destructor has
 * to join it through stop().
 */
#include "ConsoleHistory.h"

#include <ctime>

#include "../metrics/FtpMetrics.h"

ConsoleHistory::~ConsoleHistory()
{
    stop();
}

void ConsoleHistory::start()
{
    // Joins a sampler still running: assigning to a joinable std::thread would end the program.
    stop();
    stopping = false;
    sampler = std::thread([this] { run(); });
}

void ConsoleHistory::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (sampler.joinable()) sampler.join();
}

ConsoleHistory::Sample ConsoleHistory::now()
{
    MetricsRegistry& registry = FtpMetrics::registry();
    // The bytes as they move, so that a long transfer shows while it runs.
    return {static_cast<long long>(std::time(nullptr)), registry.sum("orva_ftpd_sessions"), FtpMetrics::movedBytes(true),
            FtpMetrics::movedBytes(false)};
}

void ConsoleHistory::run()
{
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        kept.push_back(now());
        while (kept.size() > KEPT) kept.pop_front();
        // The wait gives the lock up, so samples() and stop() can take it meanwhile.
        wake.wait_for(guard, std::chrono::seconds(SAMPLE_SECONDS), [this] { return stopping; });
    }
}

nlohmann::json ConsoleHistory::samples()
{
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> guard(lock);
    std::deque<Sample> all = kept;
    // Added to the copy alone, so the window keeps its even spacing; the answer holds at most 120
    // + 1 samples.
    all.push_back(now());
    for (const Sample& sample : all)
        list.push_back({{"time", sample.time}, {"sessions", sample.sessions}, {"bytes_in", sample.bytesIn},
                        {"bytes_out", sample.bytesOut}});
    return list;
}
