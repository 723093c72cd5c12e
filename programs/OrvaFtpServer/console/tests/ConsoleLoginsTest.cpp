// The console's login sessions on a clock the test moves: a session is
// found by its token alone, renewed by each use and gone once it has idled
// past its time or was ended; the table, when full, gives up its least
// recently used session; an administrator's own change of its password
// keeps the changing session alone; a second factor's code is taken once.
#include <gtest/gtest.h>
#include <win32/path.h>
#include <filesystem>

#include <string>

#include "../ConsoleLogins.h"

namespace {

unsigned long long testNow = 0;

unsigned long long testClock()
{
    return testNow;
}

constexpr unsigned long long IDLE_MS = ConsoleLogins::IDLE_SECONDS * 1000ULL;

class ConsoleLoginsTest : public ::testing::Test {
protected:
    void SetUp() override { testNow = 1000000; }

    ConsoleLogins logins {testClock};
};

}  // namespace

TEST_F(ConsoleLoginsTest, ASessionIsFoundByItsTokenAndEndsAtLogOut)
{
    std::string token;
    const ConsoleLogins::Session made = logins.begin("alice", "stamp", token);
    ASSERT_EQ(64u, token.size());
    EXPECT_EQ(64u, made.csrf.size());
    EXPECT_NE(token, made.csrf);
    EXPECT_EQ(std::string::npos, token.find_first_not_of("0123456789abcdef"));

    std::string other;
    logins.begin("alice", "stamp", other);
    EXPECT_NE(token, other);

    ConsoleLogins::Session found;
    ASSERT_TRUE(logins.find(token, found));
    EXPECT_EQ("alice", found.name);
    EXPECT_EQ(made.csrf, found.csrf);
    for (const std::string& wrong : {std::string(), token.substr(1), token + "0", made.csrf})
        EXPECT_FALSE(logins.find(wrong, found)) << wrong;

    logins.end(token);
    EXPECT_FALSE(logins.find(token, found));
    EXPECT_TRUE(logins.find(other, found));
}

TEST_F(ConsoleLoginsTest, ASessionIdlesOutUnlessUsed)
{
    std::string used;
    std::string idle;
    logins.begin("alice", "stamp", used);
    logins.begin("bob", "stamp", idle);
    ConsoleLogins::Session found;

    // Used just before its time, a session starts its idle time again.
    testNow += IDLE_MS;
    ASSERT_TRUE(logins.find(used, found));
    testNow += IDLE_MS;
    ASSERT_TRUE(logins.find(used, found));
    EXPECT_FALSE(logins.find(idle, found));

    testNow += IDLE_MS + 1;
    EXPECT_FALSE(logins.find(used, found));
}

// Two requests of one page at once: the one whose time is the earlier may
// look the session up after the other renewed it.
TEST_F(ConsoleLoginsTest, AUseStampedLaterThanTheLookupKeepsTheSession)
{
    std::string token;
    logins.begin("alice", "stamp", token);
    ConsoleLogins::Session found;
    testNow += 5;
    ASSERT_TRUE(logins.find(token, found));
    testNow -= 5;
    EXPECT_TRUE(logins.find(token, found));
    testNow += 5;
    EXPECT_TRUE(logins.find(token, found));
}

TEST_F(ConsoleLoginsTest, AFullTableGivesUpItsLeastRecentlyUsedSession)
{
    std::string first;
    logins.begin("first", "stamp", first);
    testNow += 1;
    std::string second;
    logins.begin("second", "stamp", second);
    for (std::size_t each = 2; each < ConsoleLogins::MOST_SESSIONS; ++each) {
        testNow += 1;
        std::string token;
        logins.begin("admin", "stamp", token);
    }
    ConsoleLogins::Session found;
    testNow += 1;
    ASSERT_TRUE(logins.find(first, found));  // now the second is the oldest

    std::string newest;
    testNow += 1;
    logins.begin("newest", "stamp", newest);
    EXPECT_TRUE(logins.find(newest, found));
    EXPECT_TRUE(logins.find(first, found));
    EXPECT_FALSE(logins.find(second, found));
}

TEST_F(ConsoleLoginsTest, AnOwnChangeEndsTheAdministratorsOtherSessionsAndRestampsItsOwn)
{
    std::string changing;
    std::string other;
    std::string elsewhere;
    logins.begin("alice", "before", changing);
    logins.begin("alice", "before", other);
    logins.begin("bob", "before", elsewhere);

    logins.endOthers("alice", changing, "after");
    ConsoleLogins::Session found;
    ASSERT_TRUE(logins.find(changing, found));
    EXPECT_EQ("after", found.stamp);
    EXPECT_FALSE(logins.find(other, found));
    ASSERT_TRUE(logins.find(elsewhere, found));  // another administrator's stays
    EXPECT_EQ("before", found.stamp);
}

TEST_F(ConsoleLoginsTest, ASecondFactorsCodeIsTakenOnce)
{
    EXPECT_FALSE(logins.reused("alice", 100, 100));
    EXPECT_TRUE(logins.reused("alice", 100, 100));
    EXPECT_TRUE(logins.reused("alice", 99, 100));  // an older code after a newer one
    EXPECT_FALSE(logins.reused("bob", 100, 100));  // each administrator's own
    EXPECT_FALSE(logins.reused("alice", 101, 100));
}

TEST_F(ConsoleLoginsTest, ACodeUsedBeforeTheServersRestartIsRefusedAfterIt)
{
    char pattern[] = "/tmp/console-steps-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/dat");
    std::string dataDir;
    ASSERT_TRUE(win32::fromLinuxPath(folder, dataDir));
    logins.keepStepsIn(dataDir);
    EXPECT_FALSE(logins.reused("alice", 100, 100));
    // The server started again: a new list, its steps read from the file.
    ConsoleLogins restarted;
    restarted.keepStepsIn(dataDir);
    EXPECT_TRUE(restarted.reused("alice", 100, 100));
    EXPECT_FALSE(restarted.reused("alice", 101, 101));
    // The console's list is its own: an account of the same name is not
    // refused by it.
    EXPECT_TRUE(AccountSecondFactorSteps::global().take(dataDir, "alice", 101, 101));
    std::filesystem::remove_all(folder);
}

TEST(ConsoleLoginsToken, OnlyTheSameTokenMatches)
{
    const std::string expected = "0123456789abcdef";
    struct Case {
        std::string presented;
        std::string expected;
        bool same;
    };
    for (const Case& c : {Case {expected, expected, true}, Case {"0123456789abcdeF", expected, false},
                          Case {"0123456789abcde", expected, false}, Case {expected + "0", expected, false},
                          Case {"", expected, false}, Case {"", "", false}})
        EXPECT_EQ(c.same, ConsoleLogins::sameToken(c.presented, c.expected)) << c.presented << " / " << c.expected;
}
