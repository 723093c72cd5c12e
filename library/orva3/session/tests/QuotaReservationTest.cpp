// The quota held exactly: operations reserve room before they write and
// settle with what they left, so operations running at once never pass the
// quota together; a rename across homes counts where it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "orva3/session/AccountUsage.h"
#include "orva3/session/QuotaMove.h"
#include "orva3/session/QuotaReservation.h"

using orva3::storage::FolderKey;
using orva3::session::AccountUsage;
using orva3::session::AccountUsages;
using orva3::session::QuotaMove;
using orva3::session::QuotaReservation;

TEST(QuotaReservation, UploadsAtOnceNeverStoreMoreThanTheQuotaTogether)
{
    const auto usage = std::make_shared<AccountUsage>();
    usage->setQuota(1000000, 0);
    usage->setUsage({1000, 0});
    constexpr int UPLOADS = 8;
    std::atomic<std::int64_t> stored{0};
    std::vector<std::thread> uploads;
    for (int i = 0; i < UPLOADS; ++i) {
        uploads.emplace_back([&] {
            QuotaReservation reservation(usage, 0);
            std::int64_t written = 0;
            // Blocks as a socket hands them over, until one is cut.
            for (;;) {
                const std::int64_t granted = reservation.take(4096);
                written += granted;
                if (granted < 4096) break;
            }
            stored += written;
            reservation.settle({written, 1});
        });
    }
    for (std::thread& upload : uploads) upload.join();
    EXPECT_EQ(999000, stored.load());
    EXPECT_EQ(1000000, usage->getUsage().bytes);
    EXPECT_EQ(UPLOADS, usage->getUsage().files);
    EXPECT_EQ(0, usage->getReserved().bytes);
    EXPECT_EQ(0, usage->roomFor(0));
}

TEST(QuotaReservation, WhatAnUploadReplacesIsItsOwnCreditAndWhatItDidNotWriteGoesBack)
{
    const auto usage = std::make_shared<AccountUsage>();
    usage->setQuota(1000, 3);
    usage->setUsage({600, 2});
    {
        // A STOR over a file of 300 bytes: 300 of its own and 400 of the room.
        QuotaReservation reservation(usage, 300);
        EXPECT_TRUE(reservation.hasRoom());
        EXPECT_EQ(700, reservation.take(800));
        EXPECT_EQ(0, usage->roomFor(0)) << "what is held counts as used meanwhile";
        // It wrote 500 of them: the file grew by 200.
        reservation.settle({200, 0});
    }
    EXPECT_EQ(800, usage->getUsage().bytes);
    EXPECT_EQ(0, usage->getReserved().bytes);
    {
        // Taken and never settled (a failed operation): given back.
        QuotaReservation reservation(usage, 0);
        EXPECT_TRUE(reservation.takeEntry());
        EXPECT_FALSE(reservation.takeEntry()) << "the third entry is the quota's last";
        EXPECT_EQ(200, reservation.take(500));
    }
    EXPECT_EQ(800, usage->getUsage().bytes);
    EXPECT_EQ(2, usage->getUsage().files);
    EXPECT_FALSE(usage->filesFull());
    // Without a quota kept, everything is granted and nothing counted.
    QuotaReservation uncounted;
    EXPECT_FALSE(uncounted.isCounted());
    EXPECT_TRUE(uncounted.takeEntry(5));
    EXPECT_EQ(1 << 30, uncounted.take(1 << 30));
}

// A session's login measures the home while another session of the
// account may be uploading: that upload's file, on the disk in part, is
// added again when it settles, so such a measure must not stand.
TEST(QuotaReservation, AMeasureStandsOnlyWhenNothingOfTheAccountRanWhileItWasTaken)
{
    const auto usage = std::make_shared<AccountUsage>();
    usage->setQuota(1000, 10);
    usage->setUsage({100, 1});
    {
        QuotaReservation upload(usage, 0);
        ASSERT_TRUE(upload.takeEntry());
        const std::uint64_t mark = usage->measureMark();
        EXPECT_FALSE(usage->setMeasured(mark, {100, 2})) << "an upload held room while the home was measured";
        upload.settle({50, 1});
    }
    EXPECT_EQ(150, usage->getUsage().bytes);
    EXPECT_EQ(2, usage->getUsage().files);

    std::uint64_t mark = usage->measureMark();
    {
        // Begun and ended during the measure.
        QuotaReservation upload(usage, 0);
        ASSERT_TRUE(upload.takeEntry());
        upload.settle({0, 1});
    }
    EXPECT_FALSE(usage->setMeasured(mark, {150, 3}));
    mark = usage->measureMark();
    usage->add(-150, -1);
    EXPECT_FALSE(usage->setMeasured(mark, {150, 3})) << "a delete during the measure";
    EXPECT_EQ(2, usage->getUsage().files) << "two uploads, one delete: the counts kept stand";

    // Nothing ran: the disk's count stands (a file put there by hand counts).
    mark = usage->measureMark();
    EXPECT_TRUE(usage->setMeasured(mark, {400, 4}));
    EXPECT_EQ(400, usage->getUsage().bytes);
    EXPECT_EQ(4, usage->getUsage().files);
}

namespace {

// A site's ledger in memory: what it granted this server and what it was
// given back, and whether it can be reached.
class Ledger : public orva3::session::UsageLedger {
public:
    std::optional<Counts> take(Counts wanted, Counts quota, Counts& site) override
    {
        ++asked;
        site = usage;
        if (!reachable) return std::nullopt;
        const std::int64_t room = quota.bytes > 0 ? quota.bytes - usage.bytes - held.bytes : wanted.bytes;
        const Counts got{std::min(wanted.bytes, std::max<std::int64_t>(room, 0)), wanted.files};
        held.bytes += got.bytes;
        held.files += got.files;
        return got;
    }
    void settle(Counts back, Counts change) override
    {
        held.bytes -= back.bytes;
        held.files -= back.files;
        usage.bytes += change.bytes;
        usage.files += change.files;
    }
    bool read(Counts& site) override
    {
        site = usage;
        return reachable;
    }
    void write(Counts counts) override { usage = counts; }

    bool reachable = true;
    int asked = 0;
    Counts usage;
    Counts held;
};

// Homes known by their folders, as the server's accounts know them.
class Homes : public AccountUsages {
public:
    std::shared_ptr<AccountUsage> add(FolderKey folder, AccountUsage::Counts quota, AccountUsage::Counts used)
    {
        const auto usage = std::make_shared<AccountUsage>();
        usage->setQuota(quota.bytes, quota.files);
        usage->setUsage(used);
        usage->setHome(folder);
        usages.push_back(usage);
        return usage;
    }
    std::vector<std::shared_ptr<AccountUsage>> homesAmong(const std::vector<FolderKey>& folders) override
    {
        std::vector<std::shared_ptr<AccountUsage>> found;
        for (const auto& usage : usages)
            for (const FolderKey& folder : folders)
                if (usage->isHome(folder)) found.push_back(usage);
        return found;
    }

private:
    std::vector<std::shared_ptr<AccountUsage>> usages;
};

}  // namespace

// On a site the room is the ledger's: taken in chunks, handed out block by
// block from what this server holds, all given back when no operation of
// the account runs here; away from the ledger only what is held is handed
// out.
TEST(QuotaReservation, OnASiteTheRoomIsTakenFromTheLedgerInChunksAndGivenBackWhenNoOperationRuns)
{
    const auto ledger = std::make_shared<Ledger>();
    ledger->usage = {100, 1};
    const auto usage = std::make_shared<AccountUsage>();
    usage->setQuota(1 << 20, 0);
    usage->setLedger(ledger);
    ASSERT_TRUE(usage->isCounted());
    EXPECT_EQ(100, usage->getUsage().bytes) << "the site's count";
    {
        QuotaReservation upload(usage, 0);
        EXPECT_TRUE(upload.hasRoom());
        for (int block = 0; block < 8; ++block) EXPECT_EQ(4096, upload.take(4096));
        EXPECT_EQ(1, ledger->asked) << "one chunk serves many blocks";
        EXPECT_EQ(AccountUsage::LEDGER_CHUNK, ledger->held.bytes);
        // The store goes away: what this server holds is still handed out.
        ledger->reachable = false;
        EXPECT_EQ(AccountUsage::LEDGER_CHUNK - 8 * 4096, upload.take(AccountUsage::LEDGER_CHUNK));
        EXPECT_EQ(0, upload.take(1)) << "and nothing beyond it";
        ledger->reachable = true;
        upload.settle({AccountUsage::LEDGER_CHUNK, 1});
    }
    EXPECT_EQ(0, ledger->held.bytes) << "nothing stays held once no upload runs";
    EXPECT_EQ(100 + AccountUsage::LEDGER_CHUNK, ledger->usage.bytes);
    // Away from the ledger with nothing held: no room.
    ledger->reachable = false;
    QuotaReservation refused(usage, 0);
    EXPECT_FALSE(refused.hasRoom());
}

TEST(QuotaMove, WhatMovesCountsForTheHomeItLandsInAndNoLongerForTheOneItLeft)
{
    // The site's root (1) holds the homes of alice (2) and bob (3); the
    // mover's own home is the root, counted too.
    const FolderKey root("root"), alice("alice"), aliceSub("alice/sub"), bob("bob");
    Homes homes;
    const auto site = homes.add(root, {0, 0}, {5000, 10});
    const auto aliceUsage = homes.add(alice, {1000, 10}, {100, 1});
    const auto bobUsage = homes.add(bob, {1000, 3}, {900, 2});

    // From alice's sub-folder into bob's home: 50 bytes, one file.
    QuotaMove move(homes, {aliceSub, alice, root}, {bob, root});
    ASSERT_TRUE(move.crossesHomes());
    bool filesFull = true;
    ASSERT_TRUE(move.reserve({50, 1}, filesFull));
    EXPECT_EQ(50, bobUsage->roomFor(0)) << "held in bob's home until the rename is done";
    move.settle(true);
    EXPECT_EQ(950, bobUsage->getUsage().bytes);
    EXPECT_EQ(3, bobUsage->getUsage().files);
    EXPECT_EQ(50, aliceUsage->getUsage().bytes);
    EXPECT_EQ(0, aliceUsage->getUsage().files);
    EXPECT_EQ(5000, site->getUsage().bytes) << "within the site's own home nothing changed";

    // Into a home without the room: refused, nothing held or changed.
    QuotaMove tooBig(homes, {alice, root}, {bob, root});
    EXPECT_FALSE(tooBig.reserve({60, 0}, filesFull));
    EXPECT_FALSE(filesFull);
    QuotaMove tooMany(homes, {alice, root}, {bob, root});
    EXPECT_FALSE(tooMany.reserve({1, 1}, filesFull));
    EXPECT_TRUE(filesFull);
    EXPECT_EQ(0, bobUsage->getReserved().bytes);
    EXPECT_EQ(0, bobUsage->getReserved().files);

    // A rename that did not happen gives back what it held.
    QuotaMove failed(homes, {bob, root}, {aliceSub, alice, root});
    ASSERT_TRUE(failed.reserve({10, 1}, filesFull));
    failed.settle(false);
    EXPECT_EQ(50, aliceUsage->getUsage().bytes);
    EXPECT_EQ(0, aliceUsage->getReserved().bytes);

    // Within one home: no home crossed, nothing to count.
    EXPECT_FALSE(QuotaMove(homes, {aliceSub, alice, root}, {alice, root}).crossesHomes());
}

// A home whose room is the site's: a move into it while the store cannot be
// asked holds nothing and says so, whichever quota was asked first; once
// the store answers, the move is counted, and a home too full is full.
TEST(QuotaMove, AMoveIntoAHomeWhoseRoomCannotBeAskedIsNotAFullHome)
{
    for (const std::int64_t fileQuota : {0, 10}) {
        SCOPED_TRACE(fileQuota);
        const FolderKey root("root"), bob("bob");
        Homes homes;
        const auto bobUsage = homes.add(bob, {1000, fileQuota}, {0, 0});
        const auto ledger = std::make_shared<Ledger>();
        ledger->usage = {900, 2};
        bobUsage->setLedger(ledger);
        ledger->reachable = false;

        QuotaMove away(homes, {root}, {bob, root});
        bool filesFull = true;
        EXPECT_FALSE(away.reserve({50, 1}, filesFull));
        EXPECT_TRUE(away.unreached());
        EXPECT_FALSE(filesFull);
        away.settle(false);
        EXPECT_EQ(0, bobUsage->getReserved().bytes);
        EXPECT_EQ(0, ledger->held.bytes);

        ledger->reachable = true;
        QuotaMove tooBig(homes, {root}, {bob, root});
        EXPECT_FALSE(tooBig.reserve({200, 1}, filesFull));
        EXPECT_FALSE(tooBig.unreached()) << "a full home is full";
        QuotaMove back(homes, {root}, {bob, root});
        ASSERT_TRUE(back.reserve({50, 1}, filesFull));
        EXPECT_FALSE(back.unreached());
        back.settle(true);
        EXPECT_EQ(950, ledger->usage.bytes);
    }
}
