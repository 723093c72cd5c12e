#include "SiteLimits.h"

#include <time.h>

#include <algorithm>

#include "../store/StoreAccess.h"
#include "../store/StoreConnection.h"
#include "../store/StoreCodeSteps.h"
#include "../store/StoreSchema.h"

namespace {

// How often this server's holds are touched while nothing else moves them:
// well within StoreAccountHolds::SILENCE_SECONDS.
constexpr long long TOUCH_SECONDS = 10;

long long secondsNow()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<long long>(time.tv_sec);
}

}  // namespace

// One account's usage as the site keeps it.
class SiteLedger : public orva3::session::UsageLedger {
public:
    SiteLedger(SiteLimits& limits, std::string account) : limits(limits), account(std::move(account)) {}

    std::optional<Counts> take(Counts wanted, Counts quota, Counts& site) override
    {
        SiteLimits::Counts known{site.bytes, site.files};
        SiteLimits::Counts got;
        if (!limits.take(account, {wanted.bytes, wanted.files}, {quota.bytes, quota.files}, known, got))
            return std::nullopt;
        site = {known.bytes, known.files};
        return Counts{got.bytes, got.files};
    }
    void settle(Counts held, Counts change) override
    {
        limits.settle(account, {held.bytes, held.files}, {change.bytes, change.files});
    }
    bool read(Counts& site) override
    {
        SiteLimits::Counts known;
        if (!limits.read(account, known)) return false;
        site = {known.bytes, known.files};
        return true;
    }
    void write(Counts counts) override { limits.write(account, {counts.bytes, counts.files}); }

private:
    SiteLimits& limits;
    const std::string account;
};

SiteLimits& SiteLimits::global()
{
    static SiteLimits limits;
    return limits;
}

void SiteLimits::start(const DataStoreSettings& storeSettings, const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    settings = storeSettings;
    node = name;
    active = true;
    inStep = false;
    connection.reset();
    held.clear();
    others.clear();
    pending.clear();
}

void SiteLimits::stop()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!active) return;
    if (inStep && connection) {
        try {
            StoreAccountHolds::replace(*connection, node, {});
        } catch (const StoreError&) {
            // Gone with the store: the rows stop counting once not seen,
            // and go when this node starts again.
        }
    }
    connection.reset();
    active = false;
    inStep = false;
}

bool SiteLimits::isActive() const
{
    std::lock_guard<std::mutex> guard(lock);
    return active;
}

template <typename Step>
bool SiteLimits::onStore(Step step)
{
    if (!inStep || !connection) return false;
    try {
        step(*connection);
        return true;
    } catch (const StoreError&) {
        // Whatever this step did or not, the next tick writes the holds whole.
        connection.reset();
        inStep = false;
        return false;
    }
}

bool SiteLimits::takeCodeStep(const std::string& account, long long step)
{
    std::lock_guard<std::mutex> guard(lock);
    bool taken = true;
    onStore([&](StoreConnection& store) {
        if (StoreSchema::uses(store, StoreSchema::CODE_STEPS)) taken = StoreCodeSteps::take(store, account, step);
    });
    return taken;
}

bool SiteLimits::join(const std::string& account, int most, bool& first)
{
    std::lock_guard<std::mutex> guard(lock);
    int elsewhere = 0;
    bool admitted = false;
    if (onStore([&](StoreConnection& store) {
            admitted = StoreAccountHolds::join(store, account, node, most, elsewhere);
        })) {
        others[account] = elsewhere;
    } else {
        // Away from the store: the limit as this server last knew the site.
        elsewhere = others[account];
        admitted = most <= 0 || elsewhere + held[account].sessions < most;
    }
    if (!admitted) return false;
    first = elsewhere == 0 && held[account].sessions == 0;
    ++held[account].sessions;
    return true;
}

void SiteLimits::leave(const std::string& account)
{
    std::lock_guard<std::mutex> guard(lock);
    StoreAccountHolds::Held& mine = held[account];
    if (mine.sessions > 0) --mine.sessions;
    onStore([&](StoreConnection& store) { StoreAccountHolds::leave(store, account, node); });
}

std::shared_ptr<orva3::session::UsageLedger> SiteLimits::ledgerOf(const std::string& account)
{
    return std::make_shared<SiteLedger>(*this, account);
}

bool SiteLimits::take(const std::string& account, Counts wanted, Counts quota, Counts& site, Counts& got)
{
    std::lock_guard<std::mutex> guard(lock);
    got = {};
    // Away from the store nothing more is granted: what this server took
    // before is all it hands out, and the ledger says it could not ask.
    if (!onStore([&](StoreConnection& store) {
            got = StoreAccountHolds::take(store, account, node, wanted, quota, site);
        }))
        return false;
    held[account].reserved.bytes += got.bytes;
    held[account].reserved.files += got.files;
    return true;
}

void SiteLimits::settle(const std::string& account, Counts back, Counts change)
{
    std::lock_guard<std::mutex> guard(lock);
    Counts& reserved = held[account].reserved;
    reserved.bytes = std::max<std::int64_t>(reserved.bytes - back.bytes, 0);
    reserved.files = std::max<std::int64_t>(reserved.files - back.files, 0);
    if (onStore([&](StoreConnection& store) { StoreAccountHolds::settle(store, account, node, back, change); }))
        return;
    Pending& kept = pending[account];
    kept.change.bytes += change.bytes;
    kept.change.files += change.files;
}

bool SiteLimits::read(const std::string& account, Counts& site)
{
    std::lock_guard<std::mutex> guard(lock);
    bool counted = false;
    return onStore([&](StoreConnection& store) { counted = StoreAccountHolds::read(store, account, site); }) &&
           counted;
}

void SiteLimits::write(const std::string& account, Counts counts)
{
    std::lock_guard<std::mutex> guard(lock);
    if (onStore([&](StoreConnection& store) { StoreAccountHolds::write(store, account, counts); })) return;
    // Counted while away: the count replaces whatever changed before it.
    pending[account] = {true, counts, {}};
}

void SiteLimits::tick(bool reachable)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!active || !reachable) return;
    const long long now = secondsNow();
    try {
        if (!inStep) {
            if (!connection) connection = StoreAccess::connect(settings);
            // What was counted and changed meanwhile, then this server's
            // holds whole (its earlier run's rows go with them).
            for (auto kept = pending.begin(); kept != pending.end(); kept = pending.erase(kept)) {
                if (kept->second.counted) StoreAccountHolds::write(*connection, kept->first, kept->second.counts);
                const Counts& change = kept->second.change;
                if (change.bytes != 0 || change.files != 0)
                    StoreAccountHolds::settle(*connection, kept->first, node, {}, change);
            }
            StoreAccountHolds::replace(*connection, node, held);
            inStep = true;
            lastTouch = 0;
        }
        if (now - lastTouch >= TOUCH_SECONDS) {
            // A migration meanwhile: what it added is used from now on.
            StoreSchema::version(*connection);
            others = StoreAccountHolds::touch(*connection, node);
            lastTouch = now;
        }
    } catch (const StoreError&) {
        connection.reset();
        inStep = false;
    }
}
