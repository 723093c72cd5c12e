#pragma once
// Passwords that logged in lately, so that an account's next login with the
// same password skips the slow hash (AccountPassword::check), as other
// servers offer. A password is never kept: after a successful check the
// cache keeps, per account name, an HMAC-SHA-256 of the name, the account's
// stored form and the password under a secret made at random when the cache
// is first used (in memory only, never written or shown), and when that
// was. A later login of the name with a password and stored form whose HMAC
// is the same needs no hash.
//
// Emptied for an account when its password changes (its stored form is in
// the HMAC, so no entry made before matches; the account list also forgets
// the name), when it is disabled, renamed or removed; bounded in size (the
// oldest goes first) and in age (an entry older than the age is no match).
// A wrong password costs the whole hash as before: a guesser gains nothing.
//
// Logins of one account with one password that come together (a client
// opening many connections at once) hash once: the first one's check
// (Login) holds the name, stored form and password while it runs, and the
// others wait for how it went; a wrong password lets the next one check
// for itself, so a failure is never taken from another login.
//
// Threads: one lock guards the entries and the checks running; the HMAC is
// made outside it.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <win32/types.h>

class VerifiedPasswords {
public:
    static constexpr int DEFAULT_SIZE = 1000;
    static constexpr int DEFAULT_SECONDS = 900;

    // The server's one cache.
    static VerifiedPasswords& global();

    VerifiedPasswords();
    ~VerifiedPasswords();
    VerifiedPasswords(const VerifiedPasswords&) = delete;
    VerifiedPasswords& operator=(const VerifiedPasswords&) = delete;

    // At most size accounts, each for at most seconds; 0 for either keeps
    // nothing. Entries beyond the new bounds go.
    void configure(int size, int seconds);

    // One login's check against the cache. verified(): the password was
    // checked right within the age, by an earlier login or by one whose
    // check this one waited for. Otherwise this login checks the hash
    // itself and says how it went with checked(); until then (or until the
    // Login goes) a login of the same name, stored form and password waits.
    class Login {
    public:
        Login(VerifiedPasswords& cache, const std::string& name, const std::string& stored,
              const std::string& password);
        ~Login();
        Login(const Login&) = delete;
        Login& operator=(const Login&) = delete;
        bool verified() const { return verified_; }
        // After this login's own check of the hash.
        void checked(bool right);

    private:
        void release();

        VerifiedPasswords& cache_;
        std::string name_;
        std::string digest_;
        bool verified_ = false;
        bool holding_ = false;
    };

    // The account's password was checked right against this stored form
    // within the age.
    bool isVerified(const std::string& name, const std::string& stored, const std::string& password);
    // After a successful check of the password against the stored form.
    void remember(const std::string& name, const std::string& stored, const std::string& password);
    // The account's entry goes (its password changed, it was disabled,
    // renamed or removed).
    void forget(const std::string& name);
    // Every entry goes.
    void clear();
    std::size_t size() const;
    // Logins waiting for another's check of the same password.
    std::size_t waiting() const;
    // Where the entries' times come from, in milliseconds (the monotonic
    // clock, GetTickCount64; a test's own).
    using Clock = std::function<ULONGLONG()>;
    void setClock(Clock clock);

private:
    struct Entry {
        std::string digest;
        ULONGLONG made;
    };
    bool digestOf(const std::string& name, const std::string& stored, const std::string& password,
                  std::string& digest) const;
    // Drops expired entries, then the oldest, until one more fits. Under lock_.
    void makeRoom(ULONGLONG now);
    // The name's entry holds the digest within the age (an expired one
    // goes). Under lock_.
    bool matches(const std::string& name, const std::string& digest);
    // Keeps the digest as the name's entry. Under lock_.
    void keep(const std::string& name, const std::string& digest);

    mutable std::mutex lock_;
    Clock clock_;
    unsigned char secret_[32];
    bool hasSecret_ = false;
    std::size_t most_ = DEFAULT_SIZE;
    ULONGLONG age_ = DEFAULT_SECONDS * 1000ULL;
    std::map<std::string, Entry> entries_;
    // The digests whose check a Login is running, and the logins waiting
    // for one of them to end.
    std::set<std::string> checking_;
    std::condition_variable checked_;
    std::size_t waiting_ = 0;
};
