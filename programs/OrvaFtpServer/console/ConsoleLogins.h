#pragma once
// The web console's logged-in administrators: a session is a random token
// (256 bits) that the browser holds in a cookie (Secure, HttpOnly,
// SameSite=Strict) and a second random token the page sends with every
// change (the X-CSRF-Token header), which a page of another site cannot
// read. A session ends when it is logged out, when it has not been used
// for IDLE_SECONDS, or when its administrator is no longer in the list or
// no longer has the password and second factor it was opened with (its
// stamp, ConsoleAdmins::stamp).
// A second factor's code is taken once: a code seen at a login is refused
// at another within its time.
//
// Threads: any thread; one lock guards the sessions.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../login/AccountSecondFactorSteps.h"

class ConsoleLogins {
public:
    static constexpr int IDLE_SECONDS = 30 * 60;
    static constexpr std::size_t MOST_SESSIONS = 256;

    // Milliseconds of a monotonic clock; GetTickCount64 unless a test
    // drives the time.
    using Clock = unsigned long long (*)();

    explicit ConsoleLogins(Clock clock = nullptr);

    struct Session {
        std::string name;
        std::string csrf;
        unsigned long long used;  // GetTickCount64
        std::string stamp;        // the administrator's at the login
        std::string pendingKey;   // a second factor's key shown, not yet confirmed
        // Made by single sign-on (ConsoleSignOn.h): no password or factor of
        // the list's; role empty: the listed administrator's own.
        bool signedOn = false;
        std::string role;
        std::vector<std::string> permissions;
    };

    // What a single sign-on gave the session.
    struct SignedOn {
        std::string role;  // empty: the listed administrator's own
        std::vector<std::string> permissions;
    };

    // A new session of the administrator; its token in token (empty when
    // there were no random bytes).
    // signedOn: made by single sign-on, with what it gave.
    Session begin(const std::string& name, const std::string& stamp, std::string& token,
                  const SignedOn* signedOn = nullptr);
    // The session of the cookie's token, its time of use renewed; false
    // when there is none (or it has idled out).
    bool find(const std::string& token, Session& session);
    void end(const std::string& token);
    // The key of an enrolment begun at the session (empty: none).
    void holdKey(const std::string& token, const std::string& key);
    // After the administrator's own change of its password or factor at
    // the session kept: every other session of the name ends, and the kept
    // one takes the new stamp.
    void endOthers(const std::string& name, const std::string& kept, const std::string& stamp);
    // Where the steps taken are kept across the server's restarts: the
    // data folder (Win32 form; empty, the default: in memory alone).
    void keepStepsIn(const std::string& dataDir);
    // Whether a second factor's code of this step was already used by the
    // administrator, here or before the server's restart; marks it used.
    // currentStep: the clock's step now.
    bool reused(const std::string& name, long long step, long long currentStep);

    // Whether the page's token is the session's, in constant time.
    static bool sameToken(const std::string& presented, const std::string& expected);

private:
    const Clock clock;
    std::mutex lock;
    std::map<std::string, Session> sessions;
    std::string stepsFolder;
    AccountSecondFactorSteps steps{AccountSecondFactorSteps::CONSOLE_FILE};

    void dropIdle(unsigned long long now);
};
