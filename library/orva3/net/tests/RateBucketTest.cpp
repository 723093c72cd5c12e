// The bucket behind every speed limit, on a clock the test moves.
#include <gtest/gtest.h>

#include <limits>

#include "orva3/net/RateBucket.h"

using orva3::net::RateBucket;

TEST(RateBucket, FillsAtItsRateUpToItsDepthAndMakesAnOverdraftWait) {
    RateBucket bucket;
    bucket.reset(512 * 1024, 1000);  // 512 KiB/s: 524.288 bytes a millisecond
    const std::int64_t depth = 512 * 1024 / 10;
    EXPECT_EQ(depth, bucket.allowance(1000));
    EXPECT_EQ(0, bucket.pause(1000));
    // One piece may overdraw it; then nothing moves until it is paid back.
    bucket.take(depth + 262144);  // half a second's worth too many
    EXPECT_EQ(0, bucket.allowance(1000));
    EXPECT_EQ(501, bucket.pause(1000));
    EXPECT_EQ(0, bucket.allowance(1500));
    EXPECT_GT(bucket.allowance(1501), 0);
    // Idle time never fills it past its depth.
    EXPECT_EQ(depth, bucket.allowance(100000));
}

TEST(RateBucket, NoRateIsNoLimitAndASlowOneStillMovesWholePieces) {
    RateBucket none;
    none.reset(0, 5);
    none.take(1 << 30);
    EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), none.allowance(5));
    EXPECT_EQ(0, none.pause(5));

    RateBucket slow;
    slow.reset(1024, 0);
    EXPECT_EQ(RateBucket::LEAST_DEPTH, slow.allowance(0));
    slow.take(RateBucket::LEAST_DEPTH);
    EXPECT_EQ(0, slow.allowance(0));
    // The pause is bounded, so a changed setting is seen within a second.
    EXPECT_EQ(1, slow.pause(0));
    EXPECT_EQ(1, slow.allowance(1));
}
