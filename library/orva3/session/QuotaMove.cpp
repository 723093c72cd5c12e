/*
 * Works out which counted homes a rename takes an entry out of and into, and shifts its size
 * between their counts. The constructor compares the homes on both sides, reserve takes room in
 * those entered before the move, and settle closes the matter once the outcome is known.
 * settle(true) books the counts that reserve stored, so a successful reserve must come before it.
 */
#include "orva3/session/QuotaMove.h"

#include <algorithm>

namespace orva3::session {

namespace {

// Compares pointers, not counts: a home is the same only if both lists hold the same AccountUsage
// object.
bool among(const std::vector<std::shared_ptr<AccountUsage>>& usages, const std::shared_ptr<AccountUsage>& usage)
{
    return std::find(usages.begin(), usages.end(), usage) != usages.end();
}

}  // namespace

QuotaMove::QuotaMove(AccountUsages& homes, const std::vector<storage::FolderKey>& from,
                     const std::vector<storage::FolderKey>& to)
{
    const std::vector<std::shared_ptr<AccountUsage>> before = homes.homesAmong(from);
    const std::vector<std::shared_ptr<AccountUsage>> after = homes.homesAmong(to);
    // Homes on both sides cancel out: with A and B before, A and C after, B is left, C is entered
    // and A is not touched.
    for (const std::shared_ptr<AccountUsage>& usage : before)
        if (!among(after, usage)) leaving.push_back(usage);
    for (const std::shared_ptr<AccountUsage>& usage : after)
        if (!among(before, usage)) entering.push_back(std::make_unique<QuotaReservation>(usage, 0));
}

bool QuotaMove::crossesHomes() const
{
    return !leaving.empty() || !entering.empty();
}

bool QuotaMove::reserve(AccountUsage::Counts counts, bool& filesFull)
{
    moved = counts;
    filesFull = false;
    unreached_ = false;
    for (const std::unique_ptr<QuotaReservation>& reservation : entering) {
        if (!reservation->takeEntry(moved.files)) {
            filesFull = true;
        } else if (reservation->take(moved.bytes) == moved.bytes) {
            continue;
        }
        // Not asked is not full: neither quota is told as the reason.
        unreached_ = reservation->unreached();
        if (unreached_) filesFull = false;
        // All or nothing: if the second home is short, the first gives its room back too. A
        // reservation settles only once, so another try needs a new QuotaMove.
        for (const std::unique_ptr<QuotaReservation>& held : entering) held->settle({});
        return false;
    }
    return true;
}

void QuotaMove::settle(bool done)
{
    for (const std::unique_ptr<QuotaReservation>& reservation : entering)
        reservation->settle(done ? moved : AccountUsage::Counts{});
    if (!done) return;
    for (const std::shared_ptr<AccountUsage>& usage : leaving) usage->add(-moved.bytes, -moved.files);
}

}  // namespace orva3::session
