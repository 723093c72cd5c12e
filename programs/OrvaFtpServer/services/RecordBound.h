#pragma once
// How many records the sessions of one account, and all the sessions that
// have not logged in together, may write in a second, so that no client
// can flush the log: one session pipelining NOOPs, an account's many
// sessions, a flood of connections from any number of addresses (an IPv6
// /64 has 2^64 of them) each write at most the bound, a minute's worth at
// once and then the rate.
//
// Each scope (an account's sessions; every session before its login) has a
// bucket for ordinary records and one for security records, each holding
// up to BURST_SECONDS seconds' worth and refilled at the rate. A record
// that finds its bucket empty is left out and counted; the count goes out
// as one summary record (the session writes it; it takes no token) a
// second after the first record it counts, or when the scope's last
// session ends, but never more than once a second for a scope and kind:
// sessions that come and go by the thousand a second tell no more than one
// that floods. A count not told then goes with the scope's next record.
// Security records have buckets of their own, so that ordinary traffic
// never keeps a failed login out of the log.
//
// Inside the bound every client address (an IPv6 one by its /64) has a
// small budget of security records of its own, used when its scope's
// bucket is empty: ADDRESS_PER_SECOND a second, ADDRESS_BURST at once. A
// flood from many addresses may spend the scope's bucket, but the failed
// login of any address is still written at least once a second (what a log
// watcher such as fail2ban needs to see it), each address's budget
// standing for no more than its own records.
//
// An account's scope outlives its sessions (a session that ends and comes
// back finds its bucket as it left it); scopes of accounts idle long enough
// to be full again are forgotten once there are many.
//
// Threads: a scope's buckets are under its own lock, taken once a record;
// the list of account scopes under another, taken at logins only; the
// addresses' budgets under a third, taken only when a scope's bucket of
// security records is empty (always after a scope's lock).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class RecordBound {
public:
    // The records a scope may write at once before the rate holds it back,
    // in seconds of the rate.
    static constexpr int BURST_SECONDS = 60;
    // A run of left-out records is told at most this often (seconds).
    static constexpr double SUMMARY_PERIOD = 1.0;
    enum Kind { ORDINARY = 0, SECURITY = 1 };
    // An address's own budget of security records.
    static constexpr double ADDRESS_PER_SECOND = 1.0;
    static constexpr double ADDRESS_BURST = 3.0;
    // The addresses whose budgets are kept at once; a budget that is full
    // again is forgotten when there are more. Past it a new address has
    // none until then.
    static constexpr std::size_t ADDRESS_BUDGETS = 65536;

    // The addresses' own budgets.
    class AddressBudgets {
    public:
        // Takes one record of the address (its key: an IPv4 address, an
        // IPv6 /64) at now; false when its budget is spent, or when no
        // budget can be kept for it now.
        bool take(const std::string& key, double now);

    private:
        struct Budget {
            double tokens = ADDRESS_BURST;
            double updated = 0;
        };
        std::mutex lock;
        std::map<std::string, Budget> budgets;
        double prunedAt = -1.0;
    };

    // A run of records left out, told in one summary record.
    struct LeftOut {
        long long count = 0;  // 0: nothing to tell
        std::string since;    // local time of the first: "yyyy/mm/dd hh:mm:ss"
    };

    class Scope {
    public:
        // The account's name; empty for the sessions before their login.
        explicit Scope(std::string account);
        const std::string& getAccount() const { return account; }

        // One record of the kind at now (seconds, monotonic), at perSecond
        // (0: no bound): true when it goes out. told receives the run to
        // tell now, before this record (count 0: none). With budgets and an
        // address key, a security record the bucket leaves out goes out
        // all the same when the address's own budget has one.
        bool take(Kind kind, double now, int perSecond, LeftOut& told, AddressBudgets* budgets = nullptr,
                  const std::string& address = std::string());
        // A session counts itself in and out; leave answers true for the
        // last one out.
        void join();
        bool leave();
        // The run of the kind left out so far, whatever its age, unless a
        // run was told less than a second before now; none after it.
        LeftOut flush(Kind kind, double now);
        // No session, nothing left out, both buckets full at now: nothing
        // is lost by forgetting it.
        bool isIdle(double now, int perSecond);

    private:
        struct Bucket {
            bool started = false;
            double tokens = 0;
            double updated = 0;
            long long leftOut = 0;
            double firstLeftOut = 0;
            std::string since;
            double toldAt = -SUMMARY_PERIOD;
        };
        static void refill(Bucket& bucket, double now, int perSecond);
        // The run into told, and none after it, unless one was told less
        // than a second before now.
        static void tell(Bucket& bucket, double now, LeftOut& told);

        const std::string account;
        std::mutex lock;
        Bucket buckets[2];
        int sessions = 0;
    };

    // perSecond 0: no bound.
    void setPerSecond(int perSecond);
    // Asked before every record: read where it is asked.
    int getPerSecond() const { return perSecond.load(); }
    // The scope every session shares before its login.
    const std::shared_ptr<Scope>& beforeLogin() const;
    // The scope of an account, by its name as stored.
    std::shared_ptr<Scope> ofAccount(const std::string& name);
    // The addresses' own budgets of security records.
    AddressBudgets& addressBudgets() { return addresses; }

    // Seconds of the monotonic clock (a coarse one: read once a record).
    static double now();
    // The program's one bound.
    static RecordBound& global();

private:
    std::atomic<int> perSecond{0};
    const std::shared_ptr<Scope> pool = std::make_shared<Scope>(std::string());
    std::mutex accountsLock;
    std::map<std::string, std::shared_ptr<Scope>> accounts;
    AddressBudgets addresses;
};
