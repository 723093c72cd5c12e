#pragma once
// What the server knows of each account while it runs: how many sessions
// are logged in to it (its session limit) and what its home holds against
// its quota (counted when a session logs in while none is, kept current by
// the sessions' uploads, deletes and renames from then on). The Users page
// shows the usage of the accounts counted since the start. On a site of
// servers sharing a store both are the site's (SiteLimits): the limit
// counts every server's sessions, and the usage is the store's.
//
// Threads: any session thread and the window's; one lock over the map. An
// account's usage object is shared with its sessions (AccountUsage has a
// lock of its own).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orva3/session/AccountUsage.h"

class AccountActivity : public orva3::session::AccountUsages {
public:
    static AccountActivity& global();

    // A session logs in to the account: false (nothing changed) when
    // `most` sessions (above 0) are logged in to it already. first is set
    // when no other session is: the time to count the home again.
    bool join(const std::string& name, int most, bool& first);
    void leave(const std::string& name);
    int sessionsOf(const std::string& name) const;

    // The account's usage, made on first use; never null.
    std::shared_ptr<orva3::session::AccountUsage> usageOf(const std::string& name);
    // The usage when it was counted since the start; false otherwise.
    bool countedUsage(const std::string& name, orva3::session::AccountUsage::Counts& usage) const;
    // The account's home was counted again (a rescan): the counts its
    // sessions keep current from now on. before: what was kept until now;
    // false when nothing was.
    bool correctUsage(const std::string& name, orva3::session::AccountUsage::Counts counts,
                      orva3::session::AccountUsage::Counts& before);
    // The counted usages whose homes are among the folders.
    std::vector<std::shared_ptr<orva3::session::AccountUsage>> homesAmong(
        const std::vector<orva3::storage::FolderKey>& folders) override;

private:
    struct Entry {
        int sessions = 0;
        std::shared_ptr<orva3::session::AccountUsage> usage;
    };
    mutable std::mutex lock;
    std::map<std::string, Entry> accounts;
};
