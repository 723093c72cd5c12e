// The quota held exactly: operations reserve room before they write and
// settle with what they left, so operations running at once never pass the
// quota together; a rename across homes counts where it lands.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "orva3/net/AccountUsage.h"
#include "orva3/net/QuotaMove.h"
#include "orva3/net/QuotaReservation.h"

using orva3::file::FolderIdentity;
using orva3::net::AccountUsage;
using orva3::net::AccountUsages;
using orva3::net::QuotaMove;
using orva3::net::QuotaReservation;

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

namespace {

// Homes known by their folders, as the server's accounts know them.
class Homes : public AccountUsages {
public:
    std::shared_ptr<AccountUsage> add(FolderIdentity folder, AccountUsage::Counts quota, AccountUsage::Counts used)
    {
        const auto usage = std::make_shared<AccountUsage>();
        usage->setQuota(quota.bytes, quota.files);
        usage->setUsage(used);
        usage->setHome(folder);
        usages.push_back(usage);
        return usage;
    }
    std::vector<std::shared_ptr<AccountUsage>> homesAmong(const std::vector<FolderIdentity>& folders) override
    {
        std::vector<std::shared_ptr<AccountUsage>> found;
        for (const auto& usage : usages)
            for (const FolderIdentity& folder : folders)
                if (usage->isHome(folder)) found.push_back(usage);
        return found;
    }

private:
    std::vector<std::shared_ptr<AccountUsage>> usages;
};

}  // namespace

TEST(QuotaMove, WhatMovesCountsForTheHomeItLandsInAndNoLongerForTheOneItLeft)
{
    // The site's root (1) holds the homes of alice (2) and bob (3); the
    // mover's own home is the root, counted too.
    const FolderIdentity root{1, 1}, alice{1, 2}, aliceSub{1, 4}, bob{1, 3};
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
