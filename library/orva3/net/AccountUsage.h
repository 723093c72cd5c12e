#pragma once
// What an account's home holds (bytes, and entries: files and folders)
// against its quota, shared by every session of the account: counted when
// the account's first session logs in (measure), then kept exact by each
// operation that changes it. An operation that adds (an upload, a new
// folder, a file moved in) first reserves its room (QuotaReservation) and
// settles, when it ends, with what it left; what is reserved counts as
// used meanwhile, so operations running at once never pass the quota
// together. The quota's limits come from the account (0: none).
//
// The home's identity (its folder's device and inode, set at the login)
// tells which account a folder below another account's home belongs to
// (AccountUsages): a file moved into it counts there.
//
// Threads: any session thread; one lock over the counts.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "orva3/file/RootDescriptor.h"

namespace orva3::net {

class AccountUsage {
public:
    struct Counts {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
    };

    void setQuota(std::int64_t bytes, std::int64_t files);
    Counts getQuota() const;
    // The counts, and whether they were ever counted.
    Counts getUsage() const;
    bool isCounted() const;
    void setUsage(Counts counts);
    // A change of what the home holds (negative: it holds less); the counts
    // never go below 0.
    void add(std::int64_t bytes, std::int64_t files);

    // Room now held by operations that have not ended.
    Counts getReserved() const;
    // Takes up to wanted of the room left (each of bytes and files; what a
    // count without a quota wants is always granted) and holds it as
    // reserved: the part granted.
    Counts reserve(Counts wanted);
    // An operation ends: the room it reserved is given back and what it
    // changed is added.
    void settle(Counts reserved, Counts change);

    // Bytes an upload may still write when replacing (or adding to) a file
    // that holds `replaced` bytes: INT64_MAX without a byte quota, 0 when
    // the home is full.
    std::int64_t roomFor(std::int64_t replaced) const;
    // A new entry would pass the file quota.
    bool filesFull() const;

    // The home's folder ({0, 0}: not known).
    void setHome(file::FolderIdentity folder);
    bool isHome(file::FolderIdentity folder) const;

private:
    Counts roomLeft() const;

    mutable std::mutex lock;
    Counts quota;
    Counts usage;
    Counts reserved;
    bool counted = false;
    file::FolderIdentity home;
};

// The kept counts of the accounts whose homes are among some folders: what
// a rename across homes settles with (the server's accounts implement it).
class AccountUsages {
public:
    virtual ~AccountUsages() = default;
    virtual std::vector<std::shared_ptr<AccountUsage>> homesAmong(
        const std::vector<file::FolderIdentity>& folders) = 0;
};

}  // namespace orva3::net
