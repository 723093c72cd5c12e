// The runner's part on a site: the thread that keeps the deliveries in the
// store's queue (HookRunner.h, HookSiteQueue.h).
#include <algorithm>

#include "../store/StoreSchema.h"
#include "HookRunner.h"
#include "HookSiteQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

// Deliveries moved from the file journal to the store in one transaction.
constexpr std::size_t MOVE_BATCH = 500;
// How often the thread looks at the store when nothing calls it: the
// schema's version (a migration to the queue), the count of the site's
// queue (the bound), the leases of what is out, the rows no longer needed.
constexpr auto BEAT = std::chrono::seconds(1);
constexpr auto LOOK_AGAIN = std::chrono::seconds(5);
constexpr auto COUNT_AGAIN = std::chrono::seconds(2);
constexpr auto RENEW_AGAIN = std::chrono::seconds(10);
constexpr auto PRUNE_AGAIN = std::chrono::seconds(60);
// The pause before the store is tried again, doubling up to its limit.
constexpr int AWAY_PAUSE_LIMIT = 30;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void HookRunner::followSite(std::function<std::unique_ptr<StoreConnection>()> connect, const std::string& node)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (site_.joinable() || stopping_) return;
    connect_ = std::move(connect);
    node_ = node;
    // Nothing goes out until the store's schema tells where from.
    place_ = Place::WAITING;
    site_ = std::thread([this] { followStore(); });
}

int HookRunner::leaseSeconds() const
{
    int longest = 0;
    for (const std::shared_ptr<const Hook>& hook : hooks_)
        if (!hook->isPre()) longest = std::max(longest, hook->timeoutSeconds);
    return longest + HookSiteQueue::LEASE_MARGIN_SECONDS;
}

bool HookRunner::pickClaimed(Picked& picked)
{
    for (auto each = claimed_.begin(); each != claimed_.end(); ++each) {
        std::shared_ptr<const Hook> hook;
        for (const std::shared_ptr<const Hook>& one : hooks_)
            if (one->id == each->hook && !one->isPre()) hook = one;
        // One gone since its claim is given back by the store's thread.
        if (hook == nullptr || outOf_[each->hook] >= PER_HOOK) continue;
        picked.seq = each->seq;
        picked.hook = hook;
        picked.event = each->event;
        picked.site = true;
        picked.attempts = each->attempts;
        siteOut_[each->seq] = std::move(*each);
        claimed_.erase(each);
        return true;
    }
    return false;
}

void HookRunner::settleInStore(StoreConnection& connection)
{
    std::deque<Settled> settling;
    {
        std::lock_guard<std::mutex> guard(lock_);
        settling.swap(settled_);
    }
    try {
        while (!settling.empty()) {
            Settled& each = settling.front();
            HookDelivery& delivery = each.delivery;
            const long long now = nowMs();
            const long long at = each.outcome.result == HookAction::Result::OK
                                     ? 0
                                     : nextTryAt(*each.hook, delivery.attempts, boundStart(delivery), now);
            if (each.outcome.result == HookAction::Result::OK) {
                HookSiteQueue::delivered(connection, delivery.seq, delivery.attempts);
            } else if (at >= 0) {
                HookSiteQueue::retry(connection, node_, delivery.seq, delivery.attempts, each.outcome.detail,
                                     at - now);
            } else {
                HookSiteQueue::dead(connection, delivery.seq, delivery.attempts, each.outcome.detail);
                delivery.error = each.outcome.detail;
                recordDeadLetter(delivery);
            }
            settling.pop_front();
        }
    } catch (const StoreError&) {
        // Written when the store is back, before what came after.
        std::lock_guard<std::mutex> guard(lock_);
        settled_.insert(settled_.begin(), settling.begin(), settling.end());
        throw;
    }
}

void HookRunner::moveToStore(StoreConnection& connection)
{
    std::vector<HookDelivery> moving;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [seq, delivery] : state_.pending) {
            // One a worker tries from the file still (the schema came
            // meanwhile) is settled there.
            if (out_.count(seq) != 0) continue;
            moving.push_back(delivery);
            if (moving.size() == MOVE_BATCH) break;
        }
    }
    if (moving.empty()) return;
    HookSiteQueue::put(connection, moving, node_);
    std::lock_guard<std::mutex> guard(lock_);
    for (const HookDelivery& delivery : moving) {
        note({{"moved", delivery.seq}});
        const auto lane = lanes_.find(delivery.lane);
        if (lane == lanes_.end()) continue;
        std::deque<long long>& seqs = lane->second;
        seqs.erase(std::remove(seqs.begin(), seqs.end(), delivery.seq), seqs.end());
        if (seqs.empty()) lanes_.erase(lane);
    }
    if (state_.wantsCompaction()) journal_.compact(state_);
    siteWake_.notify_all();
}

void HookRunner::claimFromStore(StoreConnection& connection, bool& claimedAny)
{
    std::vector<long long> hooks;
    std::vector<long long> gone;
    int room = 0;
    int lease = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::shared_ptr<const Hook>& hook : hooks_)
            if (!hook->isPre()) hooks.push_back(hook->id);
        for (auto each = claimed_.begin(); each != claimed_.end();) {
            if (std::find(hooks.begin(), hooks.end(), each->hook) != hooks.end()) {
                ++each;
                continue;
            }
            gone.push_back(each->seq);
            each = claimed_.erase(each);
        }
        // Enough for every worker and one more each, so that a worker never
        // waits for the store's round trip.
        room = static_cast<int>(workers_.size()) * 2 - static_cast<int>(claimed_.size() + siteOut_.size());
        lease = leaseSeconds();
    }
    // A hook this node no longer has is another node's, or waits for one.
    HookSiteQueue::release(connection, node_, gone);
    if (room <= 0 || hooks.empty()) return;
    std::vector<HookDelivery> rows = HookSiteQueue::claim(connection, node_, hooks, room, lease);
    if (rows.empty()) return;
    claimedAny = true;
    std::lock_guard<std::mutex> guard(lock_);
    for (HookDelivery& row : rows) claimed_.push_back(std::move(row));
    wake_.notify_all();
}

bool HookRunner::exchange(StoreConnection& connection, bool& claimedAny)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        place_ = Place::SITE;
    }
    settleInStore(connection);
    std::size_t before = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        before = state_.pending.size();
    }
    moveToStore(connection);
    claimFromStore(connection, claimedAny);
    std::lock_guard<std::mutex> guard(lock_);
    // More to move than one batch took: again at once.
    return before > MOVE_BATCH;
}

void HookRunner::followStore()
{
    std::unique_ptr<StoreConnection> connection;
    int pause = 1;
    Clock::time_point looked{}, counted{}, renewed{}, pruned{};
    std::unique_lock<std::mutex> guard(lock_);
    while (!(stopping_ && abandonSite_)) {
        guard.unlock();
        bool again = false;
        try {
            const Clock::time_point now = Clock::now();
            if (connection == nullptr) {
                connection = connect_();
                StoreSchema::version(*connection);
                looked = now;
                pause = 1;
            } else if (!StoreSchema::uses(*connection, StoreSchema::HOOK_QUEUE) && now - looked >= LOOK_AGAIN) {
                StoreSchema::version(*connection);
                looked = now;
            }
            if (StoreSchema::uses(*connection, StoreSchema::HOOK_QUEUE)) {
                bool claimedAny = false;
                again = exchange(*connection, claimedAny) || claimedAny;
                if (now - counted >= COUNT_AGAIN) {
                    sitePending_ = HookSiteQueue::pendingCount(*connection);
                    counted = now;
                }
                if (now - renewed >= RENEW_AGAIN) {
                    std::vector<long long> held;
                    int lease = 0;
                    {
                        std::lock_guard<std::mutex> inner(lock_);
                        for (const auto& [seq, delivery] : siteOut_) held.push_back(seq);
                        for (const HookDelivery& delivery : claimed_) held.push_back(delivery.seq);
                        lease = leaseSeconds();
                    }
                    HookSiteQueue::renew(*connection, node_, held, lease);
                    renewed = now;
                }
                if (now - pruned >= PRUNE_AGAIN) {
                    HookSiteQueue::prune(*connection);
                    pruned = now;
                }
            } else {
                std::lock_guard<std::mutex> inner(lock_);
                place_ = Place::FILE;
                wake_.notify_all();
            }
        } catch (const StoreError&) {
            // The emits keep their deliveries in the file meanwhile.
            connection.reset();
            std::lock_guard<std::mutex> inner(lock_);
            if (place_ == Place::SITE) place_ = Place::WAITING;
        }
        guard.lock();
        if (again || (stopping_ && abandonSite_)) continue;
        if (connection != nullptr) {
            siteWake_.wait_for(guard, BEAT);
        } else {
            siteWake_.wait_for(guard, std::chrono::seconds(pause));
            pause = std::min(pause * 2, AWAY_PAUSE_LIMIT);
        }
    }
    guard.unlock();
    if (connection == nullptr) return;
    // What came of the last tries, and the rows claimed and never tried
    // given back to the site at once.
    try {
        settleInStore(*connection);
        std::vector<long long> unused;
        {
            std::lock_guard<std::mutex> inner(lock_);
            for (const HookDelivery& delivery : claimed_) unused.push_back(delivery.seq);
            claimed_.clear();
        }
        HookSiteQueue::release(*connection, node_, unused);
    } catch (const StoreError&) {
        // Their leases run out: another node takes them then.
    }
}
