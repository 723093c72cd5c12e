#include "HookRunner.h"

#include <time.h>

#include "../metrics/FtpMetrics.h"
#include "HookAction.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

unsigned bitOf(orva3::session::EventKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

const char* const SOURCE_NAME = "HookRunner";
constexpr int MESSAGE_OUTPUT = 2000650;
constexpr int MESSAGE_FAILED = 3000650;
constexpr int MESSAGE_QUEUE_FULL = 3000651;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

std::string shown(const std::string& utf8)
{
    return orva3::convert::CodecShownText::fromUtf8(utf8);
}

const char* resultWord(HookAction::Result result)
{
    switch (result) {
    case HookAction::Result::OK: return "ok";
    case HookAction::Result::TIMED_OUT: return "timeout";
    case HookAction::Result::FAILED: break;
    }
    return "failed";
}

// The hook's work done: its output, its failure, its count.
void report(const Hook& hook, const orva3::session::Event& event, const HookAction::Outcome& outcome)
{
    const std::string id = std::to_string(hook.id);
    if (!outcome.output.empty()) {
        orva3::type::PairList values;
        values.add("HOOK", id);
        values.add("EVENT", orva3::session::kindName(event.kind));
        values.add("OUTPUT", shown(outcome.output));
        writeLog(MESSAGE_OUTPUT, values, "HookRunner::report", __LINE__);
    }
    if (outcome.result != HookAction::Result::OK) {
        orva3::type::PairList values;
        values.add("HOOK", id);
        values.add("EVENT", orva3::session::kindName(event.kind));
        values.add("PATH", shown(event.path));
        values.add("REASON", shown(outcome.detail));
        writeLog(MESSAGE_FAILED, values, "HookRunner::report", __LINE__);
    }
    FtpMetrics::hookRan(resultWord(outcome.result));
}

double monotonicSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

HookRunner::HookRunner(std::size_t queueLimit, int workers) : queueLimit_(queueLimit)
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
        return runner;
    }();
    return *held;
}

void HookRunner::setHooks(std::vector<Hook> hooks)
{
    std::vector<std::shared_ptr<const Hook>> held;
    unsigned gated = 0;
    unsigned taken = 0;
    for (Hook& hook : hooks) {
        for (orva3::session::EventKind kind : hook.events) (hook.isPre() ? gated : taken) |= bitOf(kind);
        held.push_back(std::make_shared<const Hook>(std::move(hook)));
    }
    std::lock_guard<std::mutex> guard(lock_);
    hooks_ = std::move(held);
    gated_ = gated;
    taken_ = taken;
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

void HookRunner::take(const orva3::session::Event& event)
{
    // The set of hooks and its bits change together under the lock; an
    // event emitted as a reload happens may see either, as it may with
    // the lock.
    if ((taken_.load(std::memory_order_relaxed) & bitOf(event.kind)) == 0) return;
    std::size_t leftOut = 0;
    std::size_t tell = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::shared_ptr<const Hook>& hook : hooks_) {
            if (hook->isPre() || !hook->matches(event)) continue;
            if (stopping_ || queue_.size() >= queueLimit_) {
                ++leftOut;
                continue;
            }
            queue_.push_back({hook, event});
            wake_.notify_one();
        }
        if (leftOut == 0) return;
        tell = leftOut_.add(leftOut, monotonicSeconds());
    }
    FtpMetrics::hookQueueFull(static_cast<std::int64_t>(leftOut));
    if (tell == 0) return;
    // The event named is the last one left out; the count is every hook
    // left out since the last record.
    orva3::type::PairList values;
    values.add("EVENT", orva3::session::kindName(event.kind));
    values.add("PATH", shown(event.path));
    values.add("HOOKS", std::to_string(tell));
    writeLog(MESSAGE_QUEUE_FULL, values, "HookRunner::take", __LINE__);
}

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
        report(*hook, event, outcome);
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

void HookRunner::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> guard(lock_);
    workers_.clear();
}

void HookRunner::waitIdle()
{
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return queue_.empty() && busy_ == 0; });
}

void HookRunner::work()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // Stopping still does what was queued: an event taken is acted on.
        if (queue_.empty()) return;
        Work next = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        guard.unlock();
        const HookAction::Outcome outcome = HookAction::run(*next.hook, next.event);
        report(*next.hook, next.event, outcome);
        guard.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
}
