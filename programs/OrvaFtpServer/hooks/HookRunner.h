#pragma once
// The hooks of the running server: a subscriber of every event (Events.h)
// that queues each matching hook's delivery (HookJournal.h), worker
// threads that deliver them (HookAction.h), and the gate the pre-hooks of
// uploads and logins answer through.
//
// A session never waits for a hook that runs after its event: the emit
// appends the deliveries to the journal's file and returns; a worker takes
// the file to the disk (fsync) before it delivers what was appended, so a
// delivery is never done before it is kept. Every delivery is done at
// least once: one that fails (an exit status, no 2xx, its time-out) is
// tried again after the hook's retry wait, twice as long each time up to
// its limit, until its retryFor has passed since its event (or its replay:
// HookReplay.h) and no more often than its retries say when they are not
// 0, then kept as a dead letter (failed, with its last error: 3000655). A try that fails is a record
// (3000650) and a count; a command's output is a record (2000650).
// Deliveries of one lane (a hook, and the node and session of the event)
// go out one after another in the order of their events; other lanes
// pass a lane that waits to retry. A hook has at most PER_HOOK deliveries
// out at once, so a slow receiver leaves workers to the other hooks.
//
// More deliveries queued than the bound (log.xml's hookQueueBound) are
// kept all the same: each beyond it is counted in /metrics and told in a
// record (3000654, at most once a second: LeftOutTally).
//
// A pre-hook runs on the waiting session's thread (the session has
// nothing else to do until it answers) within its time-out, once, and its
// refusal is the session's to record.
//
// Threads: any thread emits and asks; setHooks replaces the hooks whole (a
// reload): a queued delivery goes out with its hook's settings of the
// moment, and one whose hook is gone is a dead letter. stop ends the
// workers once their deliveries in hand are done (at the process's end,
// within EXIT_GRACE); what is still queued stays in the journal for the
// next start.
//
// On a site (followSite), a thread of the runner keeps the deliveries in
// the store's queue (HookSiteQueue.h) once the store's schema has it: it
// moves what the emits appended to the file journal into the store, claims
// due rows for the workers (a lease of the longest time-out of this node's
// hooks and HookSiteQueue::LEASE_MARGIN_SECONDS, renewed while a delivery
// is out), and writes what came of each try. While the store cannot be
// reached, the deliveries wait in the file journal; on a store without the
// queue (an older schema) the file journal delivers them, as alone.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HookAction.h"
#include "HookJournal.h"
#include "HookReplay.h"
#include "HooksFile.h"
#include "../store/StoreConnection.h"
#include "orva3/session/Events.h"

// The deliveries queued beyond the bound, told in records no more often
// than once a period: the first at once, the rest gathered into the next
// record due, so that a flood of events (refused connections by the
// thousand a second) cannot flood the log. /metrics counts every one as it
// happens.
class LeftOutTally {
public:
    static constexpr double PERIOD = 1.0;  // seconds

    // count deliveries beyond the bound at now (seconds, monotonic): the number to tell
    // in a record now, those gathered since the last one included; 0: no
    // record now.
    std::size_t add(std::size_t count, double now);

private:
    std::size_t gathered = 0;
    double toldAt = 0;
    bool told = false;
};

class HookRunner : public orva3::session::EventSubscriber, public orva3::session::EventGate {
public:
    static constexpr std::size_t DEFAULT_BOUND = 10000;
    static constexpr int DEFAULT_WORKERS = 4;
    static constexpr int PER_HOOK = 2;
    // What the process's end waits for the deliveries in hand (a hook's
    // time-out may be an hour).
    static constexpr int EXIT_GRACE = 10;

    explicit HookRunner(std::size_t bound = DEFAULT_BOUND, int workers = DEFAULT_WORKERS);
    ~HookRunner() override;

    // The program's runner, subscribed and set as the gate at its first use.
    static HookRunner& global();

    // Keeps the deliveries in the journal at path from now on, and takes up
    // those it holds; without one they are kept in memory alone (a test's
    // runner). Those that waited for a retry are tried at once. False (why)
    // when the file cannot be kept; again with the same path: nothing to do.
    bool keepIn(const std::string& path, std::string& why);
    void setBound(std::size_t bound);
    // Follows the site's store from now on (once; again: nothing to do).
    // connect makes a connection (StoreError when it cannot); node: this
    // server's name on the site.
    void followSite(std::function<std::unique_ptr<StoreConnection>()> connect, const std::string& node);

    void setHooks(std::vector<Hook> hooks);
    std::size_t hookCount() const;

    void take(const orva3::session::Event& event) override;
    bool allows(const orva3::session::Event& event, std::string& reason) override;
    bool gates(orva3::session::EventKind kind) const override;

    // The workers ended once the deliveries in hand are done; with a grace
    // (seconds), those not done by then are left to the process's end.
    void stop(int graceSeconds = -1);
    // Waits until no delivery is queued or out: each delivered or a dead
    // letter (tests).
    void waitIdle();

    // The dead letters the filter takes queued again: the journal's, and
    // on a site the store's queue's (StoreError when the store cannot be
    // reached: the journal's are replayed all the same). The deliveries
    // replayed, their events' ids unchanged.
    std::vector<HookDelivery> replay(const HookReplayFilter& filter);

    // When a delivery whose try number `attempts` failed at nowMs is tried
    // next (ms since the epoch), or -1: it is given up. Its time bound
    // starts at sinceMs (a replay's time, else its event's; 0: never ends).
    static long long nextTryAt(const Hook& hook, int attempts, long long sinceMs, long long nowMs);
    // Where a delivery's time bound starts (HookDelivery::since, else its
    // event's time).
    static long long boundStart(const HookDelivery& delivery);

private:
    struct Picked {
        long long seq = 0;
        std::shared_ptr<const Hook> hook;
        nlohmann::json event;
        bool site = false;  // a row of the site's queue (seq is the row's)
        int attempts = 0;   // the site's row: tries before this one
    };
    // Where the deliveries go out from: the file journal; the store's queue
    // once its schema is known to have it, or, after that, while the
    // store is away (WAITING: nothing goes out, the emits are kept).
    enum class Place { FILE, WAITING, SITE };
    void work();
    // The next delivery due whose lane is free (under the lock); wakeAt
    // receives when the first that waits is due.
    bool pick(long long now, Picked& picked, long long& wakeAt);
    // What came of a try (under the lock).
    void settle(const Picked& picked, const HookAction::Outcome& outcome, long long now);
    // A line of the journal, applied here and appended there (under the lock).
    void note(const nlohmann::json& line);
    bool idle() const;
    // The site's part (HookRunnerSite.cpp).
    void followStore();
    bool pickClaimed(Picked& picked);
    bool exchange(StoreConnection& connection, bool& claimedAny);
    void moveToStore(StoreConnection& connection);
    void settleInStore(StoreConnection& connection);
    void claimFromStore(StoreConnection& connection, bool& claimedAny);
    int leaseSeconds() const;
    static void recordDeadLetter(const HookDelivery& delivery);

    std::size_t bound_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<const Hook>> hooks_;
    HookJournalState state_;
    HookJournal journal_;
    std::string journalPath_;
    // Each lane's deliveries in their order, by seq.
    std::map<std::string, std::deque<long long>> lanes_;
    std::set<long long> out_;          // deliveries being tried
    std::map<long long, int> outOf_;   // by hook: how many
    // A bit for each kind a pre-hook gates (1 << kind).
    std::atomic<unsigned> gated_{0};
    // A bit for each kind an after-hook takes: an event of another kind
    // costs its emit one load, not the lock and a look at every hook.
    std::atomic<unsigned> taken_{0};
    bool stopping_ = false;
    LeftOutTally overBound_;
    std::vector<std::thread> workers_;

    Place place_ = Place::FILE;
    std::function<std::unique_ptr<StoreConnection>()> connect_;
    std::string node_;
    std::thread site_;
    std::condition_variable siteWake_;
    std::deque<HookDelivery> claimed_;  // the store's rows this node holds, not yet out
    std::map<long long, HookDelivery> siteOut_;  // the rows being tried, by seq
    struct Settled {
        HookDelivery delivery;  // attempts: every try so far, this one included
        HookAction::Outcome outcome;
        std::shared_ptr<const Hook> hook;
    };
    std::deque<Settled> settled_;  // what came of tries, for the store
    std::atomic<long long> sitePending_{0};
    bool abandonSite_ = false;  // the stop's grace ran out
};
