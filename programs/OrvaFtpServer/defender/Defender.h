#pragma once
// The defender: no one address may guess passwords or wear the server out.
//
// Each client address (an IPv6 one by its prefix, DefenderPolicy) gathers
// points over a sliding window: a failed login, a session that ends without
// a login, the bound on lines before a login, a failure rule's refusal and a
// failed TLS handshake, each with its weight. At the threshold the address
// is banned, for a time that grows with each repeat within the memory of the
// last ban; its points start again from nothing. A banned address's
// connections are closed at accept, before a greeting, a session thread or a
// handshake: the ban has one record when it begins and one at its end (a
// clock thread writes it when the time comes), none per refused connection.
// The allow list is never scored, banned or limited. The sessions one
// address holds at once are counted for the per-address limit.
//
// Accounts (when the setting is on): an account that sees the set number of
// failed logins from any addresses within its window refuses every login,
// the right password too, for the lock time, with one record.
//
// The ban list is kept in a BanStore (the data folder's file by default):
// each ban is put in it at once, and a reload takes the store's list again
// (orva-ftpd-admin edits it there).
//
// Threads: the accept thread admits, session threads count, score and ask
// about accounts, the user-interface thread and a reload configure, ban and
// lift; one lock guards the state, and the store is used outside it. A
// change of the list in memory and its write to the store are one step
// under the store's hold (the data folder's lock, which a reload of the
// server holds too) and storeLock, and so are a reload's read of the store
// and its taking of the list, so that a ban made or lifted while a reload
// runs is never undone by the list the reload read before it (the hold,
// then storeLock, then lock; never the other way). The clock thread is the defender's own: stop() wakes
// it and waits for it.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BanStore.h"
#include "DefenderPolicy.h"

class Defender {
public:
    Defender();
    ~Defender();
    Defender(const Defender&) = delete;
    Defender& operator=(const Defender&) = delete;

    // The program's one defender.
    static Defender& global();

    void configure(const DefenderPolicy& policy);
    DefenderPolicy getPolicy();
    // The store of the ban list; its bans are taken now.
    void useStore(std::shared_ptr<BanStore> store);
    // The store's list again: a ban put there is in force, one taken out
    // ends now (with its record).
    void reloadBans();

    // At accept: false when the address is banned (the connection is closed
    // unanswered and unrecorded).
    bool admit(const std::string& address);
    // A session of the address begins; false when the address holds more
    // sessions than the per-address limit now. Every enter has its leave.
    bool enter(const std::string& address);
    void leave(const std::string& address);
    int getPerAddressLimit();

    // The address did something that scores.
    void offend(const std::string& address, Offence offence);

    // Whether logins to the account are refused now.
    bool isAccountLocked(const std::string& account);
    // A failed login to an existing account, from the address and port.
    void accountFailed(const std::string& account, const std::string& address, int port);

    // The administrator's ban of an address or prefix for the seconds (0:
    // the policy's time for its repeat); false: not one, or the store
    // refused it (the ban holds until the program ends). The lifting of one
    // (false: none).
    bool banByAdministrator(const std::string& address, long long seconds, Ban* made = nullptr);
    bool lift(const std::string& address);
    // The lifting of the ban of the address (its key exactly) when it is
    // in force at the version its lifter read (none: whichever); STALE when
    // another ban of the address came since (nothing is lifted then).
    enum class Lift { LIFTED, NONE, STALE };
    Lift lift(const std::string& address, const std::optional<long long>& version);
    // Every ban lifted and forgotten (an administrator's clear of the
    // list, repeats included); false when the store could not be emptied.
    bool clearBans();
    // The bans in force now, in the order they began.
    std::vector<Ban> activeBans();

    // No more records of ends: the clock thread is woken and waited for.
    void stop();
    // Scores, bans, counts and accounts forgotten (tests).
    void forgetAll();

    // A ban's time as the records show it ("2026/12/15 05:00:00").
    static std::string shownTime(long long epochSeconds);

private:
    struct Mark {
        double at;  // monotonic seconds
        int weight;
        Offence offence;
    };
    struct Score {
        std::deque<Mark> marks;
        int total = 0;
    };
    struct BanState {
        Ban ban;
        bool endTold = false;  // the end's record is written (or the ban ended before this run)
    };
    struct Account {
        std::deque<double> failures;
        double lockedUntil = 0;
    };

    static double monotonic();
    static long long wallClock();

    // The key of an address under the policy; empty: not an address.
    std::string keyOf(const std::string& address) const;
    // The ban in force over the address or its key; caller holds the lock.
    const BanState* banOver(const std::string& address, const std::string& key, long long now) const;
    void dropOld(Score& score, double now) const;
    // Makes the ban of the key from its score; caller holds the lock.
    Ban makeBan(const std::string& key, const Score& score, long long now);
    // told: the ban's event is this server's to tell (its record is
    // always written).
    void writeBegun(const Ban& ban, bool told = true) const;
    // The metrics' count of the bans in force; caller holds the lock.
    void countBans(long long now) const;
    void writeEnded(const Ban& ban, bool byAdministrator) const;
    void startClock();
    void runClock();
    // Puts the store's list in place of the bans; the bans that ended by it.
    std::vector<Ban> takeList(const std::vector<Ban>& bans, long long now);
    // Scores the offence; true when the address's points reach the
    // threshold (the ban is then made under the store's hold).
    bool score(const std::string& address, Offence offence);
    // The store's hold (BanStore::hold), taken before storeLock.
    std::unique_ptr<BanStore::Hold> holdStore();

    std::mutex storeLock;
    std::mutex lock;
    std::condition_variable clockWake;
    DefenderPolicy policy;
    std::shared_ptr<BanStore> store;
    std::map<std::string, Score> scores;
    std::map<std::string, BanState> bans;
    std::map<std::string, int> sessions;
    std::map<std::string, Account> accounts;
    std::thread clock;
    bool stopping = false;
};
