#pragma once
// What the directory last said of each directory user with a live session:
// whether it still finds the user, and the user's groups. A login notes its
// answer; an edit of the accounts asks again (AccountRevocation), and so
// does a watch of its own at a bounded interval (ldap-recheck-interval),
// so that a user removed from the directory (or no longer matching its
// filter: disabled) loses its sessions, and one moved to another group
// takes that group's policy between requests.
//
// The sessions of one account share one look-up: a name asked while
// another thread asks it waits for that answer, and a re-check asks only
// names whose answer is older than the interval. A directory that does not
// answer keeps the last answer (its sessions go on as they were) until it
// answers again.
//
// The directory itself is asked through the login's asker (set with
// watch), which is the login's to know (LDAP); this layer keeps answers.
//
// Threads: any; one lock guards the answers, never held while the
// directory is asked. The watch runs on a thread of its own, started by
// watch() and ended by stop().
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LiveSessions;

class DirectoryAnswers {
public:
    enum class Found { FOUND, GONE, UNAVAILABLE };
    struct Answer {
        Found found = Found::FOUND;
        // FOUND: the user's directory groups (UTF-8), in its order.
        std::vector<std::string> groups;
        std::time_t at = 0;
    };
    // Asks the directory of the name as it holds it: FOUND with its groups.
    using Asker = std::function<Found(const std::string& name, std::vector<std::string>& groups)>;

    static DirectoryAnswers& global();
    DirectoryAnswers() = default;
    ~DirectoryAnswers();
    DirectoryAnswers(const DirectoryAnswers&) = delete;
    DirectoryAnswers& operator=(const DirectoryAnswers&) = delete;

    // A login's answer of the name (FOUND, its groups).
    void note(const std::string& name, const std::vector<std::string>& groups);
    // The last answer of the name; none when it was never asked.
    std::optional<Answer> answerOf(const std::string& name) const;
    // Asks the directory again of each name whose answer is older than
    // maxAgeSeconds (0: every one), each name once however often it is
    // listed or asked at once by another thread. No asker yet: nothing.
    void refresh(const std::vector<std::string>& names, long long maxAgeSeconds);

    // The directory asked through asker from now on, and the watch's thread
    // started (once): every intervalSeconds() it asks again of the users
    // of the live sessions and acts on what it hears (see AccountRevocation::
    // recheckDirectoryUsers).
    void watch(Asker asker);
    // The watch's thread ended (the program's end).
    void stop();
    // ldap-recheck-interval, read at each round.
    static long long intervalSeconds();

private:
    void run();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    // Names being asked now: another asker of one waits for its answer.
    std::map<std::string, bool> asking_;
    Asker asker_;
    std::thread thread_;
    bool stopping_ = false;
};
