/*
 * Keeps the last directory answer for each user name and renews it on demand or from a watch
 * thread. Logins store answers through note(), while refresh() calls the asker set by watch(). One
 * mutex guards the answers, the names being asked and the stop flag, and one condition variable
 * wakes both threads waiting for a name and the watch.
 */
#include "DirectoryAnswers.h"


#include "../records/DataLock.h"
#include "AccountRevocation.h"
#include "LiveSessions.h"
#include "ProgramGlobals.h"

DirectoryAnswers& DirectoryAnswers::global()
{
    static DirectoryAnswers answers;
    return answers;
}

DirectoryAnswers::~DirectoryAnswers()
{
    // A std::thread destroyed while still joinable ends the process, so the watch is joined first.
    stop();
}

void DirectoryAnswers::note(const std::string& name, const std::vector<std::string>& groups)
{
    std::lock_guard<std::mutex> guard(lock_);
    Answer& answer = answers_[name];
    answer.found = Found::FOUND;
    answer.groups = groups;
    answer.at = std::time(nullptr);
}

std::optional<DirectoryAnswers::Answer> DirectoryAnswers::answerOf(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = answers_.find(name);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

void DirectoryAnswers::refresh(const std::vector<std::string>& names, long long maxAgeSeconds)
{
    for (const std::string& name : names) {
        Asker asker;
        {
            std::unique_lock<std::mutex> guard(lock_);
            const std::time_t now = std::time(nullptr);
            // Another thread asks the name now: its answer is this one's.
            if (asking_.count(name) != 0) {
                changed_.wait(guard, [&] { return asking_.count(name) == 0; });
                continue;
            }
            const auto known = answers_.find(name);
            // With maxAgeSeconds 300, an answer 299 seconds old is kept and one 300 seconds old is
            // asked again; 0 skips this test.
            if (known != answers_.end() && maxAgeSeconds > 0 && now - known->second.at < maxAgeSeconds) continue;
            if (!asker_) return;
            asker = asker_;
            // Marked before the lock is released, so a second thread waits instead of asking too.
            asking_[name] = true;
        }
        std::vector<std::string> groups;
        const Found found = asker(name, groups);
        std::lock_guard<std::mutex> guard(lock_);
        asking_.erase(name);
        Answer& answer = answers_[name];
        // The time is renewed even without an answer, so an unreachable directory is not asked for
        // this name again until maxAgeSeconds have passed.
        answer.at = std::time(nullptr);
        // Unanswered: the last answer stands until the directory answers.
        if (found != Found::UNAVAILABLE) {
            answer.found = found;
            answer.groups = groups;
        }
        changed_.notify_all();
    }
}

void DirectoryAnswers::watch(Asker asker)
{
    std::lock_guard<std::mutex> guard(lock_);
    asker_ = std::move(asker);
    // A later call only replaces the asker, and after stop() no thread is started.
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this] { run(); });
}

void DirectoryAnswers::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined outside the lock, because run() must take it again to leave its wait.
    if (thread_.joinable()) thread_.join();
}

long long DirectoryAnswers::intervalSeconds()
{
    DataLock::Guard guard(DataLock::get());
    return dataLdap.getRecheckInterval();
}

void DirectoryAnswers::run()
{
    // The settings' lock is never taken under this one.
    long long interval = intervalSeconds();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        // A notification from refresh() wakes this wait too, but the predicate sends it back to
        // sleep; only stop() cuts the interval short.
        changed_.wait_for(guard, std::chrono::seconds(interval), [this] { return stopping_; });
        if (stopping_) break;
        // The mutex is not recursive: a round that reached refresh() or answerOf() with it held
        // would deadlock.
        guard.unlock();
        if (LiveSessions* sessions = LiveSessions::running())
            AccountRevocation::recheckDirectoryUsers(*sessions, interval);
        interval = intervalSeconds();
        guard.lock();
    }
}
