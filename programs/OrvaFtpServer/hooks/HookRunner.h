#pragma once
// The hooks of the running server: a subscriber of every event (Events.h)
// that puts each matching hook's work into a bounded queue, worker threads
// that do it (HookAction.h), and the gate the pre-hooks of uploads and
// logins answer through.
//
// A session never waits for a hook that runs after its event: the emit
// only queues. A full queue leaves the work out, with a record (3000651,
// at most once a second: LeftOutTally) and a count in /metrics; the session's act has happened and stays. A hook
// that fails or times out is a record (3000650) and a count; a command's
// output is a record of its own (2000650). A pre-hook runs on the waiting
// session's thread (the session has nothing else to do until it answers)
// within its time-out, and its refusal is the session's to record.
//
// Threads: any thread emits and asks; setHooks replaces the hooks whole
// (a reload) while work of the old ones finishes with what it was given;
// stop ends the workers after the queue is done.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HooksFile.h"
#include "orva3/session/Events.h"

// The hooks a full queue leaves out, told in records no more often than
// once a period: the first at once, the rest gathered into the next record
// due, so that a flood of events (refused connections by the thousand a
// second) cannot flood the log. /metrics counts every one as it happens.
class LeftOutTally {
public:
    static constexpr double PERIOD = 1.0;  // seconds

    // count hooks left out at now (seconds, monotonic): the number to tell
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
    static constexpr std::size_t DEFAULT_QUEUE = 256;
    static constexpr int DEFAULT_WORKERS = 2;

    explicit HookRunner(std::size_t queueLimit = DEFAULT_QUEUE, int workers = DEFAULT_WORKERS);
    ~HookRunner() override;

    // The program's runner, subscribed and set as the gate at its first use.
    static HookRunner& global();

    void setHooks(std::vector<Hook> hooks);
    std::size_t hookCount() const;

    void take(const orva3::session::Event& event) override;
    bool allows(const orva3::session::Event& event, std::string& reason) override;
    bool gates(orva3::session::EventKind kind) const override;

    // The queue done and the workers ended; later events are left out.
    void stop();
    // Waits until the queue is empty and no worker is busy (tests, the
    // service's end).
    void waitIdle();

private:
    struct Work {
        std::shared_ptr<const Hook> hook;
        orva3::session::Event event;
    };
    void work();

    const std::size_t queueLimit_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<const Hook>> hooks_;
    std::deque<Work> queue_;
    // A bit for each kind a pre-hook gates (1 << kind).
    std::atomic<unsigned> gated_{0};
    // A bit for each kind an after-hook takes: an event of another kind
    // costs its emit one load, not the lock and a look at every hook.
    std::atomic<unsigned> taken_{0};
    int busy_ = 0;
    bool stopping_ = false;
    LeftOutTally leftOut_;
    std::vector<std::thread> workers_;
};
