#pragma once
// The limits of a site of servers on one PostgreSQL store: an account's
// --max-sessions counts its sessions on every server, and its quota the
// usage of its home on the site, both kept in the store
// (StoreAccountHolds) and taken there atomically, so that N servers admit
// no more sessions and store no more bytes than one would.
//
// This server keeps what it holds of each account (its sessions, the room
// it took) and, while the store cannot be reached, decides alone: a login
// is admitted while the sessions the other servers had when last seen and
// this server's own stay below the limit; an upload gets only the room this
// server took before (AccountUsage's pool); what changes meanwhile is kept
// and written when the store is back, where this server's holds are then
// written whole. The store follower's thread drives that (tick).
//
// Threads: any session thread, the follower's; one lock over the state and
// the store's connection (a session thread waits for another's statement).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "../records/DataStoreSettings.h"
#include "../store/StoreAccountHolds.h"
#include "orva3/session/AccountUsage.h"

class StoreConnection;

class SiteLimits {
public:
    static SiteLimits& global();

    // Takes the site's limits from the store the settings name, as node.
    void start(const DataStoreSettings& settings, const std::string& node);
    // Drops this server's holds from the store (when it can) and stops.
    void stop();
    bool isActive() const;

    // A login to the account: false when the site holds most sessions of
    // it already (0: no limit; away from the store: as far as this server
    // knows). first: no other session of it anywhere.
    bool join(const std::string& account, int most, bool& first);
    void leave(const std::string& account);
    // A second factor's code of the time step taken for the account on the
    // site (StoreCodeSteps): false when it or a later one was. Away from
    // the store, or on one that has no steps yet, this server decides
    // alone (true).
    bool takeCodeStep(const std::string& account, long long step);
    // The site's ledger of the account's usage, for its AccountUsage.
    std::shared_ptr<orva3::session::UsageLedger> ledgerOf(const std::string& account);

    // The follower's tick, with whether it reaches the store now: once the
    // store is back, what changed meanwhile is written and this server's
    // holds are written whole; while it is there, they are touched every
    // few seconds and the other servers' sessions read.
    void tick(bool reachable);

private:
    friend class SiteLedger;
    using Counts = StoreAccountHolds::Counts;

    // The ledger's steps (SiteLedger), under the lock. take: false when the
    // store could not be asked (nothing granted, which is not no room).
    bool take(const std::string& account, Counts wanted, Counts quota, Counts& site, Counts& got);
    void settle(const std::string& account, Counts held, Counts change);
    bool read(const std::string& account, Counts& site);
    void write(const std::string& account, Counts counts);

    // Runs a step on the store when it is in step with it; false (the step
    // not done, the store dropped until the next tick) otherwise.
    template <typename Step>
    bool onStore(Step step);

    mutable std::mutex lock;
    bool active = false;
    DataStoreSettings settings;
    std::string node;
    std::unique_ptr<StoreConnection> connection;
    // The store holds what this server holds (written whole since it was
    // last reached).
    bool inStep = false;
    long long lastTouch = 0;
    std::map<std::string, StoreAccountHolds::Held> held;
    // The other servers' sessions of each account when last read.
    std::map<std::string, int> others;
    // What was counted or changed while the store was away.
    struct Pending {
        bool counted = false;  // the home was counted: counts is the usage
        Counts counts;
        Counts change;         // and changed by this since
    };
    std::map<std::string, Pending> pending;
};
