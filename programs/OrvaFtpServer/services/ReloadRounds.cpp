#include "ReloadRounds.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace ReloadRounds {

namespace {

std::mutex lock;
std::condition_variable ended;
// Asks so far; the asks the last reload to end had seen when it began.
unsigned long long asked = 0;
unsigned long long served = 0;

}  // namespace

Round::Round()
{
    std::lock_guard<std::mutex> guard(lock);
    ticket = asked;
}

Round::~Round()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ticket > served) served = ticket;
    }
    ended.notify_all();
}

bool askAndWait(int seconds)
{
    std::unique_lock<std::mutex> guard(lock);
    const unsigned long long mine = ++asked;
    guard.unlock();
    if (kill(getpid(), SIGHUP) != 0) return false;
    guard.lock();
    return ended.wait_for(guard, std::chrono::seconds(seconds), [mine] { return served >= mine; });
}

}  // namespace ReloadRounds
