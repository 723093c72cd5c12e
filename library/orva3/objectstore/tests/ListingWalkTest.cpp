/*
 * Feeds made-up listing pages to a ListingWalk, with no store behind it, and checks when the walk
 * goes on and when it stops. Each page is handed to another(), where true means a further page is
 * wanted, to be asked for with token(). A walk stops at the listing's end or, with endless() true,
 * on a store that would page for ever.
 */
#include "orva3/objectstore/ListingWalk.h"

#include <gtest/gtest.h>

#include <string>

namespace orva3::objectstore {

namespace {

S3Answers::ListPage page(int keys, bool truncated, const std::string& next)
{
    S3Answers::ListPage made;
    // Keys start again at k0 on each page, so pages of one walk differ only in key count,
    // truncation and token.
    for (int at = 0; at < keys; ++at) made.objects.push_back({"k" + std::to_string(at), 1, 0, "\"e\""});
    made.truncated = truncated;
    made.nextToken = next;
    return made;
}

// Walks pages from answer(n) for the n-th page until the walk stops;
// the pages asked for.
template <class Answer>
int walk(ListingWalk& walker, Answer answer, int most = 1'000'000)
{
    // A walker that never stops leaves asked equal to most, so the test fails on its count rather
    // than hanging.
    int asked = 0;
    while (asked < most) {
        ++asked;
        if (!walker.another(answer(asked))) break;
    }
    return asked;
}

}  // namespace

TEST(ListingWalk, AListingThatEndsIsWalkedWholeWithEachPagesToken)
{
    ListingWalk walker;
    EXPECT_TRUE(walker.another(page(1000, true, "t1")));
    EXPECT_EQ(walker.token(), "t1");
    EXPECT_TRUE(walker.another(page(1000, true, "t2")));
    EXPECT_EQ(walker.token(), "t2");
    EXPECT_FALSE(walker.another(page(3, false, "")));
    EXPECT_FALSE(walker.endless());
    // A page that says more follows without a token ends it too.
    ListingWalk noToken;
    EXPECT_FALSE(noToken.another(page(5, true, "")));
    EXPECT_FALSE(noToken.endless());
}

TEST(ListingWalk, AStoreThatNeverStopsIsStoppedAndSaidEndless)
{
    // Tokens that come round run t1, t2, t0, t1: the fourth page repeats the first's, though no
    // two neighbours match.
    const struct {
        const char* name;
        std::string (*token)(int);
        int keys;
    } stores[] = {
        {"the same token again", [](int) { return std::string("same"); }, 1000},
        {"tokens that come round", [](int n) { return "t" + std::to_string(n % 3); }, 1000},
        {"empty pages without end", [](int n) { return "e" + std::to_string(n); }, 0},
        {"new tokens and keys without end", [](int n) { return "n" + std::to_string(n); }, 1000},
    };
    for (const auto& store : stores) {
        ListingWalk walker;
        const int asked = walk(walker, [&](int n) { return page(store.keys, true, store.token(n)); });
        EXPECT_TRUE(walker.endless()) << store.name;
        EXPECT_TRUE(walker.token().empty()) << store.name;
        EXPECT_LT(asked, 1'000'000) << store.name;
        // A fresh token does not revive a walk already found endless.
        EXPECT_FALSE(walker.another(page(1, true, "later"))) << store.name;
    }
}

TEST(ListingWalk, SomeEmptyPagesBetweenKeysAreTakenAsAStoreMayAnswerThem)
{
    ListingWalk walker;
    int asked = walk(walker, [](int n) {
        // Pages 50, 100 and on to 450 hold ten keys, so no more than 49 empty pages come in a row
        // before page 500 ends the listing.
        if (n == 500) return page(2, false, "");
        return page(n % 50 == 0 ? 10 : 0, true, "p" + std::to_string(n));
    });
    EXPECT_EQ(asked, 500);
    EXPECT_FALSE(walker.endless());
}

}  // namespace orva3::objectstore
