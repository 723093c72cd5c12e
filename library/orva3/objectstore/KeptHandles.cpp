/*
 * Keeps idle curl handles and last-answer times in two maps keyed by store, both behind one mutex.
 * A handle leaves its list before it is handed out, so no two callers get the same one from it.
 * Making and closing handles happens outside the lock, so neither holds up other clients.
 */
#include "KeptHandles.h"

#include <time.h>

#include <map>
#include <mutex>
#include <vector>

#include <curl/curl.h>

namespace orva3::objectstore::KeptHandles {

namespace {

struct Kept {
    std::mutex lock;
    std::map<std::string, std::vector<CURL*>> idle;
    std::map<std::string, double> answered;  // monotonic seconds
};

Kept& kept()
{
    // Never destroyed: a client may give its handle back as the process ends.
    static Kept* const all = new Kept;
    return *all;
}

// Setting the system's date does not move this clock, so an answer's age stays right.
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

void* take(const std::string& store)
{
    {
        Kept& all = kept();
        std::lock_guard<std::mutex> guard(all.lock);
        std::vector<CURL*>& idle = all.idle[store];
        if (!idle.empty()) {
            // The handle given back last goes out first: its connection has idled least and is
            // likeliest still open.
            CURL* handle = idle.back();
            idle.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void give(const std::string& store, void* handle)
{
    if (handle == nullptr) return;
    {
        Kept& all = kept();
        std::lock_guard<std::mutex> guard(all.lock);
        std::vector<CURL*>& idle = all.idle[store];
        if (idle.size() < IDLE_PER_STORE) {
            idle.push_back(static_cast<CURL*>(handle));
            return;
        }
    }
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

bool answeredWithin(const std::string& store, int seconds)
{
    Kept& all = kept();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto found = all.answered.find(store);
    // A store without a recorded time counts as not answered. With seconds 30, an answer at 100.0
    // counts at 129.9 but not at 130.0.
    return found != all.answered.end() && monotonicSeconds() - found->second < seconds;
}

void answered(const std::string& store)
{
    Kept& all = kept();
    std::lock_guard<std::mutex> guard(all.lock);
    all.answered[store] = monotonicSeconds();
}

void askAgain(const std::string& store)
{
    Kept& all = kept();
    std::lock_guard<std::mutex> guard(all.lock);
    all.answered.erase(store);
}

}  // namespace orva3::objectstore::KeptHandles
