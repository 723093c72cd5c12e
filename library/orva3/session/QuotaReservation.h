#pragma once
// One operation's hold on an account's room, whatever the protocol: an
// upload takes room block by block before it writes each (take), a new
// entry takes its place in the file quota before it is made (takeEntry),
// and the operation settles once, when it ends, with what it changed on
// disk (settle): what it took and did not use goes back. What an upload
// replaces as it writes (a STOR over a file frees that file's bytes from
// its offset on) is its own credit, used before the account's room.
// Without a usage (an account without a quota) everything is granted and
// nothing is counted.
//
// So sessions of one account that write at once never store more than the
// quota together: each block is reserved before it is written. A
// reservation that is not settled settles with no change when it goes.
//
// On a site the room comes from the store the servers share: a take that
// falls short because that store could not be asked (unreached) is not a
// full quota, and the protocols say so.
//
// Threads: one operation's, on one thread; the usage has its own lock.
#include <cstdint>
#include <memory>

#include "orva3/session/AccountUsage.h"

namespace orva3::session {

class QuotaReservation {
public:
    QuotaReservation() = default;
    // credit: the bytes the operation frees as it writes.
    QuotaReservation(std::shared_ptr<AccountUsage> usage, std::int64_t credit);
    ~QuotaReservation();
    QuotaReservation(const QuotaReservation&) = delete;
    QuotaReservation& operator=(const QuotaReservation&) = delete;

    bool isCounted() const { return usage != nullptr; }
    // Room for a byte more: its credit, or the account's room left.
    bool hasRoom();
    // A new entry's place in the file quota (or count of them); false,
    // nothing held, when it is full.
    bool takeEntry(std::int64_t count = 1);
    // Room for up to bytes more: the part granted (less at the quota).
    std::int64_t take(std::int64_t bytes);
    // Room for all of bytes or none: false when not all was granted, the
    // part that was kept for the next take (a write that is done whole or
    // not at all, SFTP's, leaves its grant to the one after it).
    bool takeWhole(std::int64_t bytes);
    // The last check or take that fell short did so because the site's
    // store could not be asked for the account's room, not for want of it.
    bool unreached() const { return unreached_; }
    // The operation ended having changed the home by change (its bytes
    // and entries, negative when it holds less): the reservation is
    // returned and the change counted. Once; later calls do nothing.
    void settle(AccountUsage::Counts change);

private:
    std::shared_ptr<AccountUsage> usage;
    std::int64_t credit = 0;
    // Room granted to a takeWhole that was refused: held, not yet used.
    std::int64_t spare = 0;
    AccountUsage::Counts held;
    bool settled = false;
    bool unreached_ = false;
};

}  // namespace orva3::session
