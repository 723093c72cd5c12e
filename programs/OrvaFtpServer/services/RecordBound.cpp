/*
 * Bounds log records with token buckets. Scope::take refills the kind's bucket for the time passed
 * and spends a token; with none left, a security record may still spend one from its address's
 * budget, and other records are counted as left out. That count leaves through tell, reached from
 * take or flush, and the caller gets it in a LeftOut to write as a summary. ofAccount hands
 * sessions of one name the same scope, and walks the list to drop idle scopes once it is long.
 */
#include "RecordBound.h"

#include <time.h>

#include <algorithm>
#include <iterator>

namespace {

// Account scopes idle long enough to be full again are forgotten once the
// list holds this many.
constexpr std::size_t PRUNE_AT = 4096;

std::string localTimeText()
{
    const time_t seconds = ::time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace

RecordBound::Scope::Scope(std::string account) : account(std::move(account)) {}

void RecordBound::Scope::refill(Bucket& bucket, double now, int perSecond)
{
    // At 5 records a second the capacity is 5 * 60 = 300: an emptied bucket holds 50 again after
    // 10 seconds and is full after 60. A new bucket starts full.
    const double capacity = static_cast<double>(perSecond) * BURST_SECONDS;
    if (!bucket.started) {
        bucket.started = true;
        bucket.tokens = capacity;
    } else if (now > bucket.updated) {
        bucket.tokens = std::min(capacity, bucket.tokens + (now - bucket.updated) * perSecond);
    }
    // Threads read the clock before they get the lock, so now may be older than the last update.
    // Moving updated back would credit the same time twice.
    bucket.updated = std::max(bucket.updated, now);
}

bool RecordBound::Scope::take(Kind kind, double now, int perSecond, LeftOut& told, AddressBudgets* budgets,
                              const std::string& address)
{
    told.count = 0;
    // Without a bound the buckets are not touched, so a count pending from before stays for flush
    // or a later bounded take.
    if (perSecond <= 0) return true;
    std::lock_guard<std::mutex> guard(lock);
    Bucket& bucket = buckets[kind];
    refill(bucket, now, perSecond);
    bool write = true;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
    } else if (kind == SECURITY && budgets != nullptr && !address.empty() && budgets->take(address, now)) {
        // The address's own: written, and nothing to tell.
    } else {
        if (bucket.leftOut == 0) {
            bucket.firstLeftOut = now;
            bucket.since = localTimeText();
        }
        ++bucket.leftOut;
        write = false;
    }
    // Checked for written and left-out records alike: a run begun at 10.0 is told by the first
    // record at 11.0 or later, and includes that record if it was left out too.
    if (bucket.leftOut > 0 && now - bucket.firstLeftOut >= SUMMARY_PERIOD) tell(bucket, now, told);
    return write;
}

bool RecordBound::AddressBudgets::take(const std::string& key, double now)
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = budgets.find(key);
    if (found == budgets.end()) {
        // Budgets full again are forgotten, at most once a second: a flood
        // of new addresses never makes every record a walk of the list.
        if (budgets.size() >= ADDRESS_BUDGETS && now - prunedAt >= SUMMARY_PERIOD) {
            prunedAt = now;
            // 3 / 1 = 3 seconds: however little was left, a budget untouched that long is full
            // again, so forgetting it gives the address nothing extra.
            const double refilled = ADDRESS_BURST / ADDRESS_PER_SECOND;
            for (auto each = budgets.begin(); each != budgets.end();)
                each = now - each->second.updated >= refilled ? budgets.erase(each) : std::next(each);
        }
        if (budgets.size() >= ADDRESS_BUDGETS) return false;
        // Starts full, and this record is taken from it below: 3 becomes 2. With all three spent
        // at once, a record half a second later finds 0.5 and is refused, but the fraction is
        // kept.
        found = budgets.emplace(key, Budget{ADDRESS_BURST, now}).first;
    }
    Budget& budget = found->second;
    if (now > budget.updated) {
        budget.tokens = std::min(ADDRESS_BURST, budget.tokens + (now - budget.updated) * ADDRESS_PER_SECOND);
        budget.updated = now;
    }
    if (budget.tokens < 1.0) return false;
    budget.tokens -= 1.0;
    return true;
}

void RecordBound::Scope::tell(Bucket& bucket, double now, LeftOut& told)
{
    // Matters mostly to flush, which asks whatever the run's age: after a run told at 10.0, a
    // flush at 10.4 gets nothing and the count stays in the bucket.
    if (now - bucket.toldAt < SUMMARY_PERIOD) return;
    told.count = bucket.leftOut;
    told.since = bucket.since;
    bucket.leftOut = 0;
    bucket.toldAt = now;
}

void RecordBound::Scope::join()
{
    std::lock_guard<std::mutex> guard(lock);
    ++sessions;
}

bool RecordBound::Scope::leave()
{
    std::lock_guard<std::mutex> guard(lock);
    if (sessions > 0) --sessions;
    return sessions == 0;
}

RecordBound::LeftOut RecordBound::Scope::flush(Kind kind, double now)
{
    std::lock_guard<std::mutex> guard(lock);
    Bucket& bucket = buckets[kind];
    LeftOut told;
    if (bucket.leftOut > 0) tell(bucket, now, told);
    return told;
}

bool RecordBound::Scope::isIdle(double now, int perSecond)
{
    std::lock_guard<std::mutex> guard(lock);
    if (sessions > 0) return false;
    for (Bucket& bucket : buckets) {
        if (!bucket.started) continue;
        // The stored tokens date from the last record, so they are brought up to now before the
        // comparison. A bucket never started counts as full.
        refill(bucket, now, perSecond);
        if (bucket.leftOut > 0 || bucket.tokens < static_cast<double>(perSecond) * BURST_SECONDS) return false;
    }
    return true;
}

void RecordBound::setPerSecond(int value)
{
    perSecond = std::max(0, value);
}

const std::shared_ptr<RecordBound::Scope>& RecordBound::beforeLogin() const
{
    return pool;
}

std::shared_ptr<RecordBound::Scope> RecordBound::ofAccount(const std::string& name)
{
    std::lock_guard<std::mutex> guard(accountsLock);
    if (accounts.size() >= PRUNE_AT) {
        const double at = now();
        // This may drop the very name asked for. It is then made anew below with full buckets,
        // just as the idle one had.
        for (auto each = accounts.begin(); each != accounts.end();)
            each = each->second->isIdle(at, perSecond) ? accounts.erase(each) : std::next(each);
    }
    std::shared_ptr<Scope>& scope = accounts[name];
    if (scope == nullptr) scope = std::make_shared<Scope>(name);
    return scope;
}

double RecordBound::now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

RecordBound& RecordBound::global()
{
    static RecordBound bound;
    return bound;
}
