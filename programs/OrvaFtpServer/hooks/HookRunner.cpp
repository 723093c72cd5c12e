/*
 * Queues events for the hooks that want them and delivers them from worker threads, with retries,
 * until each succeeds or becomes a dead letter. take writes deliveries to the journal and appends
 * them to lanes; the workers loop over pick, deliver and settle. A delivery stays at its lane's
 * front until it ends, so order holds within a lane while lanes run side by side. Apart from this,
 * allows runs the pre hooks on the caller's thread and waits for their answer. lock_ guards the
 * queue's state and is let go during a delivery. On a site the workers take claimed deliveries and
 * pass results on through settled_.
 */
#include "HookRunner.h"

#include <time.h>

#include <climits>
#include <cstdlib>

#include "../metrics/FtpMetrics.h"
#include "../store/StoreSchema.h"
#include "HookAction.h"
#include "HookSiteQueue.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

// One bit for each kind, as kind 3 gives 8, so that gated_ and taken_ answer for a kind without
// walking the hooks. It holds only while the kinds' values stay below the width of unsigned.
unsigned bitOf(orva3::session::EventKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

const char* const SOURCE_NAME = "HookRunner";
constexpr int MESSAGE_OUTPUT = 2000650;
constexpr int MESSAGE_FAILED = 3000650;
constexpr int MESSAGE_OVER_BOUND = 3000654;
constexpr int MESSAGE_DEAD_LETTER = 3000655;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

// Paths, command output and error texts go through this before they enter a log record.
std::string shown(const std::string& utf8)
{
    return orva3::convert::CodecShownText::fromUtf8(utf8);
}

// The words are the labels under which FtpMetrics counts tries; writeDeadLetter adds "dead" to
// them for a delivery given up.
const char* resultWord(HookAction::Result result)
{
    switch (result) {
    case HookAction::Result::OK: return "ok";
    case HookAction::Result::TIMED_OUT: return "timeout";
    case HookAction::Result::FAILED: break;
    }
    return "failed";
}

// A try done: its output, its failure, its count.
void report(const Hook& hook, const std::string& kind, const std::string& path, const HookAction::Outcome& outcome)
{
    const std::string id = std::to_string(hook.id);
    if (!outcome.output.empty()) {
        orva3::type::PairList values;
        values.add("HOOK", id);
        values.add("EVENT", kind);
        values.add("OUTPUT", shown(outcome.output));
        writeLog(MESSAGE_OUTPUT, values, "HookRunner::report", __LINE__);
    }
    if (outcome.result != HookAction::Result::OK) {
        orva3::type::PairList values;
        values.add("HOOK", id);
        values.add("EVENT", kind);
        values.add("PATH", shown(path));
        values.add("REASON", shown(outcome.detail));
        writeLog(MESSAGE_FAILED, values, "HookRunner::report", __LINE__);
    }
    FtpMetrics::hookRan(resultWord(outcome.result));
}

std::string textIn(const nlohmann::json& event, const char* key)
{
    return event.value(key, std::string());
}

void writeDeadLetter(const HookDelivery& delivery)
{
    orva3::type::PairList values;
    values.add("HOOK", std::to_string(delivery.hook));
    values.add("EVENT", textIn(delivery.event, "event"));
    values.add("ID", textIn(delivery.event, "event_id"));
    values.add("PATH", shown(textIn(delivery.event, "path")));
    values.add("ATTEMPTS", std::to_string(delivery.attempts));
    values.add("REASON", shown(delivery.error));
    writeLog(MESSAGE_DEAD_LETTER, values, "HookRunner::settle", __LINE__);
    FtpMetrics::hookRan("dead");
}

// Wall clock time, because these values go into the journal as at and since, are compared after a
// restart, and are set against the events' own times.
long long epochMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The wait before the try after `failed` failed tries.
long long retryWaitMs(const Hook& hook, int failed)
{
    // Doubles from the first wait up to the limit: with a wait of 10 and a limit of 60, failures 1
    // to 5 give 10, 20, 40, 60 and 60 seconds. The loop stops at the limit, so a high count of
    // failures cannot overflow the product.
    long long seconds = hook.retryWaitSeconds;
    for (int i = 1; i < failed && seconds < hook.retryWaitLimitSeconds; ++i) seconds *= 2;
    return std::min<long long>(seconds, hook.retryWaitLimitSeconds) * 1000;
}

// Deliveries of one hook for one session of one node keep their order.
std::string laneOf(const Hook& hook, const orva3::session::Event& event)
{
    // For hook 7, node n1 and session 42 this is "7/n1/42". The hook comes first, so one slow hook
    // holds up no other hook's deliveries of the same session.
    return std::to_string(hook.id) + "/" + event.node + "/" + std::to_string(event.session);
}

// For differences only, as in LeftOutTally: a change of the wall clock neither hides a record nor
// brings one early.
double monotonicSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

void HookRunner::recordDeadLetter(const HookDelivery& delivery)
{
    writeDeadLetter(delivery);
}

// Gives the time of the next try in epoch ms, or -1 when the delivery is to be given up. attempts
// counts the try that just failed.
long long HookRunner::nextTryAt(const Hook& hook, int attempts, long long sinceMs, long long nowMs)
{
    // A hook without a retry time gets a single try. retries counts those after the first, so 3
    // allows four tries, and 0 sets no limit by count.
    if (hook.retryForSeconds <= 0 || (hook.retries > 0 && attempts > hook.retries)) return -1;
    const long long next = nowMs + retryWaitMs(hook, attempts);
    // With no start known the time bound cannot be reckoned, and only the count can end the tries.
    if (sinceMs <= 0) return next;
    const long long end = sinceMs + static_cast<long long>(hook.retryForSeconds) * 1000;
    // With a start of 1000000 and 60 seconds the end is 1060000: a failure at 1050000 with a wait
    // of 30 seconds is tried at 1060000, not 1080000. That try fails at or after the end and so
    // comes out here as -1.
    if (nowMs >= end) return -1;
    // The last try falls at the bound's end rather than a wait beyond it.
    return std::min(next, end);
}

// A replayed delivery carries since and gets its whole time again; others count from when the
// event happened, or get 0 if it has no readable time.
long long HookRunner::boundStart(const HookDelivery& delivery)
{
    return delivery.since > 0 ? delivery.since : HookReplay::eventMs(delivery.event);
}

// Two steps: the journal's dead letters under lock_, then the site's through a connection of its
// own with lock_ free, so that a slow store holds up neither take nor the workers.
std::vector<HookDelivery> HookRunner::replay(const HookReplayFilter& filter)
{
    std::vector<HookDelivery> replayed;
    std::function<std::unique_ptr<StoreConnection>()> connect;
    {
        std::lock_guard<std::mutex> guard(lock_);
        replayed = HookReplay::replayIn(state_, filter, epochMs(),
                                        [this](const nlohmann::json& line) { journal_.append(line); });
        // replayIn put the deliveries into state_ but knows no lanes; without this no worker would
        // find them before the journal is opened again.
        for (const HookDelivery& delivery : replayed) lanes_[delivery.lane].push_back(delivery.seq);
        connect = connect_;
        wake_.notify_all();
        siteWake_.notify_all();
    }
    // No way to connect means there is no site queue, and the journal's share is the whole result.
    if (connect == nullptr) return replayed;
    const std::unique_ptr<StoreConnection> connection = connect();
    StoreSchema::version(*connection);
    if (!StoreSchema::uses(*connection, StoreSchema::HOOK_QUEUE)) return replayed;
    for (HookDelivery& delivery : HookSiteQueue::replay(*connection, filter)) replayed.push_back(std::move(delivery));
    std::lock_guard<std::mutex> guard(lock_);
    siteWake_.notify_all();
    return replayed;
}

HookRunner::HookRunner(std::size_t bound, int workers) : bound_(bound)
{
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

HookRunner::~HookRunner()
{
    stop();
}

HookRunner& HookRunner::global()
{
    // Kept for the life of the process: sessions may emit until its end.
    static const std::shared_ptr<HookRunner> held = [] {
        auto runner = std::make_shared<HookRunner>();
        orva3::session::Events::subscribe("hooks", runner);
        orva3::session::Events::setGate(runner);
        // At the process's end the deliveries in hand finish and are
        // marked, before anything static goes: the next start repeats none.
        std::atexit([] { HookRunner::global().stop(EXIT_GRACE); });
        return runner;
    }();
    return *held;
}

bool HookRunner::keepIn(const std::string& path, std::string& why)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Calling again with the same path, as on a reload, must not read the file back over the live
    // state.
    if (journal_.isOpen() && path == journalPath_) return true;
    HookJournalState kept;
    if (!journal_.open(path, kept, why)) return false;
    journalPath_ = path;
    // What this runner queued before it had a file joins what the file
    // held, after it (a new start queues nothing before).
    for (auto& [seq, delivery] : state_.pending) {
        // Numbered anew after the file's last seq, since both counts began on their own and the
        // same seq could stand in each.
        delivery.seq = ++kept.lastSeq;
        journal_.append({{"add", delivery.seq}, {"hook", delivery.hook}, {"lane", delivery.lane},
                         {"event", delivery.event}});
        kept.pending[delivery.seq] = delivery;
    }
    state_ = std::move(kept);
    lanes_.clear();
    // A new start tries what waited at once: the receiver may be back,
    // and the waits begin again from there.
    for (auto& [seq, delivery] : state_.pending) {
        delivery.at = 0;
        lanes_[delivery.lane].push_back(seq);
    }
    out_.clear();
    outOf_.clear();
    wake_.notify_all();
    return true;
}

void HookRunner::setBound(std::size_t bound)
{
    std::lock_guard<std::mutex> guard(lock_);
    bound_ = bound;
}

// Replaces the whole set. Hooks are held by shared pointers to const, so a worker or caller still
// using an old one keeps it alive and unchanged.
void HookRunner::setHooks(std::vector<Hook> hooks)
{
    std::vector<std::shared_ptr<const Hook>> held;
    unsigned gated = 0;
    unsigned taken = 0;
    for (Hook& hook : hooks) {
        // The bits are taken before the hook is moved from on the next line. A pre hook counts for
        // gates, any other for take.
        for (orva3::session::EventKind kind : hook.events) (hook.isPre() ? gated : taken) |= bitOf(kind);
        held.push_back(std::make_shared<const Hook>(std::move(hook)));
    }
    std::lock_guard<std::mutex> guard(lock_);
    hooks_ = std::move(held);
    gated_ = gated;
    taken_ = taken;
    // Waiting deliveries may belong to a hook that is new, or to one that is gone, so the workers
    // look again.
    wake_.notify_all();
}

bool HookRunner::gates(orva3::session::EventKind kind) const
{
    return (gated_.load() & bitOf(kind)) != 0;
}

std::size_t HookRunner::hookCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return hooks_.size();
}

// Returns how many to report now, or 0 to stay silent. The first call reports at once; later ones
// gather until PERIOD has passed. Adding 2 gives 2, adding 3 soon after gives 0, and adding 1
// after the period gives 4, so none is lost from the count.
std::size_t LeftOutTally::add(std::size_t count, double now)
{
    gathered += count;
    if (gathered == 0 || (told && now - toldAt < PERIOD)) return 0;
    told = true;
    toldAt = now;
    const std::size_t tell = gathered;
    gathered = 0;
    return tell;
}

// State and journal change together through this, so that reading the file back leads to the same
// state. The caller holds lock_.
void HookRunner::note(const nlohmann::json& line)
{
    state_.apply(line);
    journal_.append(line);
}

void HookRunner::take(const orva3::session::Event& event)
{
    // The set of hooks and its bits change together under the lock; an
    // event emitted as a reload happens may see either, as it may with
    // the lock.
    if ((taken_.load(std::memory_order_relaxed) & bitOf(event.kind)) == 0) return;
    // Only the pointers are copied under the lock; matching and building the body happen outside
    // it, so emitting threads do not wait on each other for that.
    std::vector<std::shared_ptr<const Hook>> hooks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hooks = hooks_;
    }
    std::vector<std::shared_ptr<const Hook>> taking;
    for (const std::shared_ptr<const Hook>& hook : hooks)
        if (!hook->isPre() && hook->matches(event)) taking.push_back(hook);
    if (taking.empty()) return;
    // One id for the event, whichever hooks take it.
    const nlohmann::json body = HookAction::bodyOf(event, HookAction::newEventId());
    // Going over the bound drops nothing: the delivery is journalled and queued like the others,
    // and is only counted here for the metric and the log.
    std::size_t over = 0;
    std::size_t tell = 0;
    std::size_t queued = 0;
    std::size_t bound = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::shared_ptr<const Hook>& hook : taking) {
            // Number, journal line and place in the lane are given under one hold of lock_, so
            // that their orders agree between threads emitting at once.
            const long long seq = ++state_.lastSeq;
            const std::string lane = laneOf(*hook, event);
            note({{"add", seq}, {"hook", hook->id}, {"lane", lane}, {"event", body}});
            lanes_[lane].push_back(seq);
            // On a site the bound is the site's queue's, as last counted.
            if (state_.pending.size() + static_cast<std::size_t>(sitePending_.load()) > bound_) ++over;
        }
        wake_.notify_all();
        // On a site, the store's thread moves them on.
        siteWake_.notify_all();
        if (over == 0) return;
        // The metric below counts each delivery over the bound, while the log record is held back
        // by the tally.
        tell = overBound_.add(over, monotonicSeconds());
        queued = state_.pending.size() + static_cast<std::size_t>(sitePending_.load());
        bound = bound_;
    }
    FtpMetrics::hookQueueFull(static_cast<std::int64_t>(over));
    if (tell == 0) return;
    // The event named is the last one beyond the bound; the count is every
    // delivery beyond it since the last record.
    orva3::type::PairList values;
    values.add("EVENT", orva3::session::kindName(event.kind));
    values.add("PATH", shown(event.path));
    values.add("QUEUED", std::to_string(queued));
    values.add("BOUND", std::to_string(bound));
    values.add("HOOKS", std::to_string(tell));
    writeLog(MESSAGE_OVER_BOUND, values, "HookRunner::take", __LINE__);
}

// Blocks the caller for as long as the hooks run, without lock_, so queueing and deliveries go on
// meanwhile. These runs are neither journalled nor retried.
bool HookRunner::allows(const orva3::session::Event& event, std::string& reason)
{
    std::vector<std::shared_ptr<const Hook>> hooks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hooks = hooks_;
    }
    for (const std::shared_ptr<const Hook>& hook : hooks) {
        if (!hook->isPre() || !hook->matches(event)) continue;
        const HookAction::Outcome outcome = HookAction::run(*hook, event);
        report(*hook, orva3::session::kindName(event.kind), event.path, outcome);
        // A time-out lets the action pass only if the hook says so; a failure refuses whatever
        // that setting is. The first refusal ends the walk, and hooks after it are not run.
        const bool allowed = outcome.result == HookAction::Result::OK ||
                             (outcome.result == HookAction::Result::TIMED_OUT && hook->allowOnTimeout);
        if (!allowed) {
            reason = "hook " + std::to_string(hook->id) +
                     (outcome.result == HookAction::Result::TIMED_OUT ? " timed out" : " refused");
            return false;
        }
    }
    return true;
}

// A negative grace waits for the deliveries in hand however long they take; otherwise it is the
// limit in seconds. Deliveries still queued are not waited for.
void HookRunner::stop(int graceSeconds)
{
    std::unique_lock<std::mutex> guard(lock_);
    // The first call moved the threads out, so a later one, such as the destructor's, has nothing
    // left to join.
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    wake_.notify_all();
    std::vector<std::thread> workers = std::move(workers_);
    workers_.clear();
    std::thread site = std::move(site_);
    // The wait lets go of lock_, which the workers need to settle what they have in hand.
    if (graceSeconds >= 0 && !idle_.wait_for(guard, std::chrono::seconds(graceSeconds),
                                             [this] { return out_.empty() && siteOut_.empty(); })) {
        // A delivery that takes longer goes on until the process ends; its
        // mark never comes, so the next start (or, on a site, another node
        // once its lease has run out) delivers it again.
        for (std::thread& worker : workers) worker.detach();
        // Set only once the workers are done or given up: set earlier, the site's thread could end
        // before it wrote their last results.
        abandonSite_ = true;
        siteWake_.notify_all();
        guard.unlock();
        if (site.joinable()) site.join();
        return;
    }
    // Joining with the lock held would deadlock, as each worker needs it to settle and to see
    // stopping_.
    guard.unlock();
    for (std::thread& worker : workers)
        if (worker.joinable()) worker.join();
    // The site's thread writes what the workers settled, and gives back
    // what it claimed and nobody tried.
    guard.lock();
    abandonSite_ = true;
    siteWake_.notify_all();
    guard.unlock();
    if (site.joinable()) site.join();
}

// Call with lock_ held. Besides what waits and what is out, it counts results in settled_ that the
// site's thread has yet to write.
bool HookRunner::idle() const
{
    return state_.pending.empty() && out_.empty() && claimed_.empty() && siteOut_.empty() && settled_.empty();
}

void HookRunner::waitIdle()
{
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return idle(); });
}

// Chooses the delivery with the lowest seq that may go now; call with lock_ held. On false, wakeAt
// is the earliest time a waiting lane's front falls due, or LLONG_MAX when only a notification can
// help.
bool HookRunner::pick(long long now, Picked& picked, long long& wakeAt)
{
    wakeAt = LLONG_MAX;
    // On a site the workers take what the store's thread claimed.
    if (place_ != Place::FILE) return pickClaimed(picked);
    std::vector<long long> orphans;
    const HookDelivery* best = nullptr;
    std::shared_ptr<const Hook> bestHook;
    // Only fronts are looked at, so one waiting for its retry holds back its whole lane. front()
    // needs a lane that is not empty, which settle keeps by erasing empty ones, and at() needs
    // each seq in a lane to be pending.
    for (const auto& [lane, seqs] : lanes_) {
        const long long seq = seqs.front();
        if (out_.count(seq) != 0) continue;
        const HookDelivery& delivery = state_.pending.at(seq);
        if (best != nullptr && seq > best->seq) continue;
        if (delivery.at > now) {
            wakeAt = std::min(wakeAt, delivery.at);
            continue;
        }
        std::shared_ptr<const Hook> hook;
        for (const std::shared_ptr<const Hook>& each : hooks_)
            if (each->id == delivery.hook && !each->isPre()) hook = each;
        if (hook == nullptr) {
            // Set aside rather than settled here, because settle can erase the lane from lanes_
            // while this loop walks it.
            orphans.push_back(seq);
            continue;
        }
        // No wakeAt is needed for this: the end of one of the hook's deliveries notifies wake_.
        if (outOf_[delivery.hook] >= PER_HOOK) continue;
        best = &delivery;
        bestHook = hook;
    }
    // A delivery whose hook is gone goes nowhere: a dead letter.
    for (const long long seq : orphans) {
        Picked gone;
        gone.seq = seq;
        const long long hook = state_.pending.at(seq).hook;
        settle(gone, {HookAction::Result::FAILED, "hook " + std::to_string(hook) + " is no more", {}}, now);
    }
    if (best == nullptr) return false;
    picked.seq = best->seq;
    picked.hook = bestHook;
    picked.event = best->event;
    return true;
}

// Records a try's result in the journal and moves the lane on if the delivery has ended. Call with
// lock_ held. A picked without a hook cannot be retried and goes straight to the dead letters.
void HookRunner::settle(const Picked& picked, const HookAction::Outcome& outcome, long long now)
{
    const auto found = state_.pending.find(picked.seq);
    if (found == state_.pending.end()) return;
    const HookDelivery& delivery = found->second;
    const int attempts = delivery.attempts + 1;
    // Copied, since note may remove the pending entry that delivery refers to, and the lane is
    // still needed after that.
    const std::string lane = delivery.lane;
    bool ended = true;
    if (outcome.result == HookAction::Result::OK) {
        note({{"done", picked.seq}, {"attempts", attempts}});
    } else if (const long long at =
                   picked.hook != nullptr ? nextTryAt(*picked.hook, attempts, boundStart(delivery), now) : -1;
               at >= 0) {
        // The seq stays at its lane's front, so later deliveries of the lane wait until this one
        // succeeds or is given up.
        note({{"retry", picked.seq}, {"attempts", attempts}, {"error", outcome.detail}, {"at", at}});
        ended = false;
    } else {
        note({{"failed", picked.seq}, {"attempts", attempts}, {"error", outcome.detail}, {"at", now}});
        // Counts on apply having put the delivery just failed at the end of dead.
        writeDeadLetter(state_.dead.back());
    }
    if (ended) {
        // Leaves no empty lane behind: pick reads the front of each, and lanes named by session
        // would otherwise pile up.
        std::deque<long long>& seqs = lanes_[lane];
        if (!seqs.empty() && seqs.front() == picked.seq) seqs.pop_front();
        if (seqs.empty()) lanes_.erase(lane);
    }
    if (state_.wantsCompaction()) journal_.compact(state_);
}

// Each worker's loop. lock_ is held throughout except while waiting and during the delivery
// itself.
void HookRunner::work()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // Looked at only between deliveries, so one in hand is finished and settled before the
        // worker ends.
        if (stopping_) return;
        const long long now = epochMs();
        Picked picked;
        long long wakeAt = LLONG_MAX;
        // Nothing may go now: sleep until the next retry is due, or until a notification if none
        // is waiting. Either way pick runs again, so a needless wake does no harm.
        if (!pick(now, picked, wakeAt)) {
            if (idle()) idle_.notify_all();
            if (wakeAt == LLONG_MAX)
                wake_.wait(guard);
            else
                wake_.wait_for(guard, std::chrono::milliseconds(wakeAt - now));
            continue;
        }
        // Marks the lane as busy, so that no other worker picks the same front while the lock is
        // free. For a site delivery siteOut_ takes this part.
        if (!picked.site) out_.insert(picked.seq);
        ++outOf_[picked.hook->id];
        guard.unlock();
        // What was appended is on the disk before anything of it goes out.
        journal_.sync();
        // Works on the copies in picked, since state_ and hooks_ may change while the lock is
        // free.
        const HookAction::Outcome outcome = HookAction::deliver(*picked.hook, picked.event);
        report(*picked.hook, textIn(picked.event, "event"), textIn(picked.event, "path"), outcome);
        guard.lock();
        --outOf_[picked.hook->id];
        // A site's result is only handed over here; the store's thread writes it, so a worker does
        // not wait on the store.
        if (picked.site) {
            const auto out = siteOut_.find(picked.seq);
            if (out != siteOut_.end()) {
                out->second.attempts = picked.attempts + 1;
                settled_.push_back({std::move(out->second), outcome, picked.hook});
                siteOut_.erase(out);
            }
            siteWake_.notify_all();
        } else {
            out_.erase(picked.seq);
            settle(picked, outcome, epochMs());
        }
        if (out_.empty() && siteOut_.empty()) idle_.notify_all();  // a stop may wait for this
        // The lane's next, or another hook's, may go now.
        wake_.notify_all();
    }
}
