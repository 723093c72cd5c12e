#pragma once
// A rename's part in the quotas of the homes it crosses, whatever the
// protocol: an account whose home holds other accounts' homes (an
// administrator's, a whole site's) may move a file or folder into or out of
// one of them. What it moves counts for the home it lands in, and no longer
// for the one it left; room is reserved in every home it enters before it
// moves, so a move into a full home is refused like an upload. A move
// within one home, or between folders of no counted home, changes nothing.
//
// Threads: one operation's; the usages have their own locks.
#include <memory>
#include <vector>

#include "orva3/session/AccountUsage.h"
#include "orva3/session/QuotaReservation.h"

namespace orva3::session {

class QuotaMove {
public:
    // from and to: the folders that held the entry and will hold it, up to
    // the session's root (Storage::holdingFolders).
    QuotaMove(AccountUsages& homes, const std::vector<storage::FolderKey>& from,
              const std::vector<storage::FolderKey>& to);
    // The move leaves or enters a counted home: what moves must be counted.
    bool crossesHomes() const;
    // Room for what moves (Storage::measureEntry) taken in every
    // home the entry enters; false, nothing held, when one of them has too
    // little. filesFull tells whether it was the file quota.
    bool reserve(AccountUsage::Counts moved, bool& filesFull);
    // The last reserve fell short because the site's store could not be
    // asked for a home's room, not for want of it: the move may be tried
    // again, and is not told as a full quota.
    bool unreached() const { return unreached_; }
    // The rename ended: when it moved, the homes it left hold less and
    // those it entered more; otherwise what was held goes back.
    void settle(bool moved);

private:
    std::vector<std::shared_ptr<AccountUsage>> leaving;
    std::vector<std::unique_ptr<QuotaReservation>> entering;
    AccountUsage::Counts moved;
    bool unreached_ = false;
};

}  // namespace orva3::session
