// Ban::nextVersion (BanStore.h).
#include <time.h>

#include <atomic>

#include "BanStore.h"

// A compare-and-swap loop gives this process's threads distinct, rising versions: with last and
// the clock both at 500 the next is 501, also after a clock set back.
long long Ban::nextVersion()
{
    static std::atomic<long long> last{0};
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const long long now = static_cast<long long>(clock.tv_sec) * 1000000 + clock.tv_nsec / 1000;
    long long before = last.load();
    long long next = 0;
    do {
        next = now > before ? now : before + 1;
    } while (!last.compare_exchange_weak(before, next));
    return next;
}
