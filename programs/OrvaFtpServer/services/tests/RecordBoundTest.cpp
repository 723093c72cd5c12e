// The bound on the records a scope (an account's sessions, or every session
// before its login) may write: a minute's worth at once, then the rate;
// every record left out is told, in one summary a second at most, or when
// the scope's last session leaves. The clock is the caller's: these tests
// hand it the times.
#include <gtest/gtest.h>

#include "../RecordBound.h"

namespace {

using Kind = RecordBound::Kind;

// Records taken at a steady pace between two times; what went out, what was
// told and in how many summaries.
struct Taken {
    long long written = 0;
    long long told = 0;
    int summaries = 0;
};

Taken take(RecordBound::Scope& scope, Kind kind, int perSecond, double from, double to, int perSecondOffered)
{
    Taken run;
    const long long count = static_cast<long long>((to - from) * perSecondOffered);
    for (long long i = 0; i < count; ++i) {
        RecordBound::LeftOut told;
        if (scope.take(kind, from + static_cast<double>(i) / perSecondOffered, perSecond, told)) ++run.written;
        if (told.count > 0) {
            run.told += told.count;
            ++run.summaries;
            EXPECT_EQ(19u, told.since.size()) << "yyyy/mm/dd hh:mm:ss";
        }
    }
    return run;
}

}  // namespace

TEST(RecordBound, ABurstThenTheRateAndEveryRecordLeftOutIsTold)
{
    const int rate = 10;
    const int burst = rate * RecordBound::BURST_SECONDS;
    struct Case {
        const char* what;
        int offered;   // records a second
        double seconds;
        long long mostWritten;
        int mostSummaries;
    } cases[] = {
        {"within the burst nothing is left out", 5, 100.0, 500, 0},
        {"at the rate nothing is left out", rate, 200.0, 2000, 0},
        {"a flood gets the burst and the rate", 2000, 100.0, burst + rate * 100 + 1, 101},
        {"a flood for a second gets the burst", 100000, 1.0, burst + rate + 1, 1},
    };
    for (const Case& c : cases) {
        RecordBound::Scope scope("alice");
        scope.join();
        const Taken run = take(scope, RecordBound::ORDINARY, rate, 1000.0, 1000.0 + c.seconds, c.offered);
        RecordBound::LeftOut rest;
        if (scope.leave())
            rest = scope.flush(RecordBound::ORDINARY, 1000.0 + c.seconds + RecordBound::SUMMARY_PERIOD);
        const long long offered = static_cast<long long>(c.seconds * c.offered);
        EXPECT_LE(run.written, c.mostWritten) << c.what;
        EXPECT_EQ(offered, run.written + run.told + rest.count) << c.what << ": every record written or told";
        EXPECT_LE(run.summaries, c.mostSummaries) << c.what << ": a summary a second at most";
        if (c.offered <= rate) {
            EXPECT_EQ(offered, run.written) << c.what;
        }
    }
}

TEST(RecordBound, TheRunLeftOutIsToldASecondAfterItBegan)
{
    RecordBound::Scope scope("");
    RecordBound::LeftOut told;
    for (int i = 0; i < RecordBound::BURST_SECONDS; ++i) ASSERT_TRUE(scope.take(RecordBound::ORDINARY, 10.0, 1, told));
    EXPECT_FALSE(scope.take(RecordBound::ORDINARY, 10.0, 1, told)) << "the burst is spent";
    EXPECT_EQ(0, told.count) << "nothing told at the first record left out";
    EXPECT_FALSE(scope.take(RecordBound::ORDINARY, 10.5, 1, told));
    EXPECT_EQ(0, told.count);
    EXPECT_TRUE(scope.take(RecordBound::ORDINARY, 11.0, 1, told)) << "a token a second";
    EXPECT_EQ(2, told.count) << "told with the record that goes out a second later";
    EXPECT_FALSE(scope.take(RecordBound::ORDINARY, 11.2, 1, told));
    EXPECT_EQ(0, told.count) << "a new run";
    EXPECT_EQ(0, scope.flush(RecordBound::ORDINARY, 11.5).count) << "a second after the last summary at the soonest";
    EXPECT_EQ(1, scope.flush(RecordBound::ORDINARY, 12.0).count);
    EXPECT_EQ(0, scope.flush(RecordBound::ORDINARY, 13.5).count);
}

// Sessions that come and go by the thousand, each the last one out when it
// leaves, tell no more than one flood does: a summary a second.
TEST(RecordBound, SessionsThatComeAndGoTellOnceASecond)
{
    RecordBound::Scope scope("");
    RecordBound::LeftOut told;
    for (int i = 0; i < RecordBound::BURST_SECONDS; ++i) scope.take(RecordBound::SECURITY, 0.0, 1, told);
    long long leftOut = 0;
    long long counted = 0;
    int summaries = 0;
    for (int session = 0; session < 10000; ++session) {
        const double now = session * 0.001;  // ten seconds
        scope.join();
        if (!scope.take(RecordBound::SECURITY, now, 1, told)) ++leftOut;
        counted += told.count;
        summaries += told.count > 0;
        if (scope.leave()) {
            told = scope.flush(RecordBound::SECURITY, now);
            counted += told.count;
            summaries += told.count > 0;
        }
    }
    EXPECT_LE(summaries, 11);
    counted += scope.flush(RecordBound::SECURITY, 20.0).count;
    EXPECT_EQ(leftOut, counted) << "every record left out told";
}

// Ordinary traffic never keeps a security record out: each kind has its
// own bucket. No bound at all writes everything and tells nothing.
TEST(RecordBound, SecurityRecordsHaveTheirOwnBucketAndZeroIsNoBound)
{
    RecordBound::Scope scope("alice");
    const Taken ordinary = take(scope, RecordBound::ORDINARY, 1, 0.0, 1.0, 1000);
    EXPECT_LT(ordinary.written, 1000);
    const Taken security = take(scope, RecordBound::SECURITY, 1, 0.5, 0.51, 1000);
    EXPECT_EQ(10, security.written);

    RecordBound::Scope unbound("bob");
    const Taken all = take(unbound, RecordBound::ORDINARY, 0, 0.0, 1.0, 100000);
    EXPECT_EQ(100000, all.written);
    EXPECT_EQ(0, all.told);
}

// An account's scope outlives its sessions, so a client that reconnects
// finds its bucket as it left it; sessions before their login share one.
TEST(RecordBound, ScopesAreSharedAndOutliveTheirSessions)
{
    RecordBound bound;
    bound.setPerSecond(1);
    EXPECT_EQ(bound.beforeLogin(), bound.beforeLogin());
    EXPECT_TRUE(bound.beforeLogin()->getAccount().empty());
    const std::shared_ptr<RecordBound::Scope> alice = bound.ofAccount("alice");
    EXPECT_EQ("alice", alice->getAccount());
    EXPECT_NE(alice, bound.ofAccount("bob"));
    alice->join();
    alice->join();
    EXPECT_FALSE(alice->leave());
    EXPECT_TRUE(alice->leave()) << "the last one out";
    const double now = RecordBound::now();
    EXPECT_TRUE(alice->isIdle(now, 1)) << "never used: nothing to keep";
    take(*alice, RecordBound::ORDINARY, 1, now, now + 0.1, 1000);
    EXPECT_FALSE(alice->isIdle(now + 0.1, 1)) << "its bucket is not full again";
    EXPECT_EQ(alice, bound.ofAccount("alice")) << "the same scope after its last session";
}

// Before the login every address shares one bucket of security records; a
// flood from many addresses spends it, but each address's own budget still
// lets its failed logins out at least once a second, and no address gets
// more than its budget past the spent bucket.
TEST(RecordBound, EachAddressKeepsABudgetOfSecurityRecordsInsideTheSharedBound)
{
    RecordBound::AddressBudgets budgets;
    RecordBound::Scope scope("");
    const int rate = 10;
    const int bucket = rate * RecordBound::BURST_SECONDS;
    const int perAddress = 20;
    const int addresses = 400;
    const auto flooder = [](int number) { return "127.9." + std::to_string(number / 250) + "." + std::to_string(number % 250); };
    RecordBound::LeftOut told;
    double now = 100.0;
    long long written = 0;
    for (int address = 0; address < addresses; ++address)
        for (int i = 0; i < perAddress; ++i)
            if (scope.take(Kind::SECURITY, now, rate, told, &budgets, flooder(address))) ++written;
    // The bucket went to the first addresses; every later one wrote its
    // budget's burst and no more.
    const int spentBy = bucket / perAddress;
    EXPECT_EQ(bucket + (addresses - spentBy) * static_cast<long long>(RecordBound::ADDRESS_BURST), written);
    EXPECT_FALSE(scope.take(Kind::SECURITY, now, rate, told)) << "no address: the spent bucket alone decides";
    // The flood goes on from every address; a guesser tries once a second:
    // each of its failed logins is written.
    int guesses = 0;
    for (int second = 0; second < 30; ++second) {
        now += 1.0;
        for (int address = 0; address < addresses; ++address)
            for (int i = 0; i < 3; ++i) scope.take(Kind::SECURITY, now, rate, told, &budgets, flooder(address));
        if (scope.take(Kind::SECURITY, now, rate, told, &budgets, "192.0.2.7")) ++guesses;
    }
    EXPECT_EQ(30, guesses);
    // Ordinary records have no budget of an address.
    RecordBound::Scope quiet("");
    for (int i = 0; i < RecordBound::BURST_SECONDS; ++i) ASSERT_TRUE(quiet.take(Kind::ORDINARY, now, 1, told));
    EXPECT_FALSE(quiet.take(Kind::ORDINARY, now, 1, told, &budgets, "203.0.113.1"));
}
