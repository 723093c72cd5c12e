// The second factor's steps taken, kept in the data folder: a step is
// taken once, the file a server started again reads refuses it, and the
// file holds only the steps a code could still match.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <win32/path.h>

#include "../AccountSecondFactorSteps.h"

namespace {

class AccountSecondFactorStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-steps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        std::filesystem::create_directory(base + "/dat");
        ASSERT_TRUE(win32::fromLinuxPath(base, dataDir));
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    std::string fileText() const
    {
        std::ifstream in(base + "/dat/code-steps.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string base;
    std::string dataDir;
};

TEST_F(AccountSecondFactorStepsTest, AStepIsTakenOnceAndNoneBeforeIt)
{
    AccountSecondFactorSteps steps;
    struct Case {
        const char* account;
        long long step;
        bool taken;
    };
    const Case cases[] = {
        {"alice", 1000, true},  {"alice", 1000, false}, {"alice", 999, false},
        {"bob", 1000, true},    {"alice", 1001, true},  {"alice", 1001, false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(steps.take(dataDir, each.account, each.step, 1000), each.taken) << each.account << " " << each.step;
}

TEST_F(AccountSecondFactorStepsTest, AServerStartedAgainRefusesAStepTakenBeforeItsStop)
{
    {
        AccountSecondFactorSteps before;
        ASSERT_TRUE(before.take(dataDir, "alice", 5000, 5000));
    }
    AccountSecondFactorSteps after;
    EXPECT_FALSE(after.take(dataDir, "alice", 5000, 5000));
    EXPECT_FALSE(after.take(dataDir, "alice", 4999, 5000));
    EXPECT_TRUE(after.take(dataDir, "alice", 5001, 5001));
    // Written whole beside and renamed: nothing else is left in dat, and
    // the file is its owner's alone.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base + "/dat")) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "code-steps.txt");
    }
    EXPECT_EQ(entries, 1u);
    struct stat info {};
    ASSERT_EQ(stat((base + "/dat/code-steps.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AccountSecondFactorStepsTest, OnlyStepsACodeCouldStillMatchAreKept)
{
    AccountSecondFactorSteps steps;
    ASSERT_TRUE(steps.take(dataDir, "alice", 100, 100));
    ASSERT_TRUE(steps.take(dataDir, "bob", 101, 101));
    EXPECT_EQ(fileText(), "100 alice\n101 bob\n");
    // alice's step 100 matches no code at 102 any more (one step either
    // side of now): it goes at the next write.
    ASSERT_TRUE(steps.take(dataDir, "carol", 102, 102));
    EXPECT_EQ(fileText(), "101 bob\n102 carol\n");
}

TEST_F(AccountSecondFactorStepsTest, LinesThatDoNotReadAreSkipped)
{
    {
        std::ofstream out(base + "/dat/code-steps.txt", std::ios::binary);
        out << "garbage\n 7 nobody\n12x alice\n-4 bob\n99999999999999999999 dave\n700 with a blank\n700\n"
               "700 carol\n";
    }
    AccountSecondFactorSteps steps;
    EXPECT_FALSE(steps.take(dataDir, "carol", 700, 700));
    EXPECT_FALSE(steps.take(dataDir, "with a blank", 700, 700));
    EXPECT_TRUE(steps.take(dataDir, "alice", 700, 700));
    EXPECT_TRUE(steps.take(dataDir, "bob", 700, 700));
    EXPECT_TRUE(steps.take(dataDir, "dave", 700, 700));
}

TEST_F(AccountSecondFactorStepsTest, WithoutADataFolderTheyAreKeptInMemory)
{
    AccountSecondFactorSteps steps;
    EXPECT_TRUE(steps.take("", "alice", 10, 10));
    EXPECT_FALSE(steps.take("", "alice", 10, 10));
    EXPECT_FALSE(std::filesystem::exists(base + "/dat/code-steps.txt"));
}

}  // namespace
