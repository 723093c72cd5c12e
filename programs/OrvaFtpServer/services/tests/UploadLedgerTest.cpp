// The ledger of this node's multipart uploads as a restarted process reads
// it: what was begun and never ended is there, held by nobody; what ended,
// a line cut by a crash and a ledger with nothing open are not.
#include "../UploadLedger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct UploadLedgerTest : ::testing::Test {
    std::string base;
    std::string path;

    void SetUp() override
    {
        char pattern[] = "/tmp/orvaledgerXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        base = pattern;
        path = base + "/multipart-uploads.jsonl";
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    std::string text() const
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream read;
        read << file.rdbuf();
        return read.str();
    }
    bool exists() const { return std::filesystem::exists(path); }

    // What a process opening the ledger afresh finds: (store, key, upload, held).
    std::vector<std::tuple<std::string, std::string, std::string, bool>> reopened() const
    {
        UploadLedger ledger;
        std::string why;
        EXPECT_TRUE(ledger.open(path, why)) << why;
        std::vector<std::tuple<std::string, std::string, std::string, bool>> found;
        for (const UploadLedger::Upload& upload : ledger.all())
            found.emplace_back(upload.store, upload.key, upload.uploadId, upload.held);
        return found;
    }
};

using Found = std::vector<std::tuple<std::string, std::string, std::string, bool>>;

TEST_F(UploadLedgerTest, WhatBeganAndNeverEndedOutlivesTheProcessHeldByNobody)
{
    {
        UploadLedger ledger;
        std::string why;
        ASSERT_TRUE(ledger.open(path, why)) << why;
        ledger.begun("main", "site/acme/cut.bin", "2~cut");
        ledger.begun("main", "site/acme/done.bin", "2~done");
        ledger.begun("eu", "site/acme/aborted.bin", "2~aborted");
        ledger.ended("main", "site/acme/done.bin", "2~done");
        ledger.ended("eu", "site/acme/aborted.bin", "2~aborted");
        // Held while this process's writer has it.
        ASSERT_EQ(1u, ledger.all().size());
        EXPECT_TRUE(ledger.unheld().empty());
        // No close, no compaction: the process ends as a kill ends it.
    }
    EXPECT_EQ((Found{{"main", "site/acme/cut.bin", "2~cut", false}}), reopened());
}

TEST_F(UploadLedgerTest, AnAbortThatDidNotReachTheStoreLeavesTheUploadToTheSweep)
{
    UploadLedger ledger;
    std::string why;
    ASSERT_TRUE(ledger.open(path, why)) << why;
    ledger.begun("main", "a", "1");
    ledger.begun("main", "b", "2");
    ledger.left("main", "a", "1");
    const std::vector<UploadLedger::Upload> unheld = ledger.unheld();
    ASSERT_EQ(1u, unheld.size());
    EXPECT_EQ("a", unheld[0].key);
    // The sweep's abort then takes it out; one given up on likewise.
    ledger.ended("main", "a", "1");
    ledger.forget(ledger.all()[0]);
    EXPECT_TRUE(ledger.all().empty());
    EXPECT_EQ(Found{}, reopened());
}

TEST_F(UploadLedgerTest, KeysOfAnyBytesComeBackAsTheyWere)
{
    const std::vector<std::string> keys = {"site/a b/c\td", "site/100%/x", "site/line\nbreak",
                                           std::string("site/\x82\xa0\xff", 9), "site/\"quoted\"\\"};
    {
        UploadLedger ledger;
        std::string why;
        ASSERT_TRUE(ledger.open(path, why)) << why;
        for (const std::string& key : keys) ledger.begun("main", key, "id/" + key);
    }
    Found wanted;
    for (const std::string& key : keys) wanted.emplace_back("main", key, "id/" + key, false);
    std::sort(wanted.begin(), wanted.end());
    Found found = reopened();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(wanted, found);
}

TEST_F(UploadLedgerTest, ALineCutShortByACrashIsPassedOver)
{
    {
        UploadLedger ledger;
        std::string why;
        ASSERT_TRUE(ledger.open(path, why)) << why;
        ledger.begun("main", "whole", "1");
    }
    {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        file << "{\"begun\":17,\"store\":\"main\",\"key\":\"cu";
    }
    EXPECT_EQ((Found{{"main", "whole", "1", false}}), reopened());
    // Written anew at that open: the cut line is gone, and a later append
    // is a line of its own.
    EXPECT_EQ(std::string::npos, text().find("cu\""));
    EXPECT_EQ('\n', text().back());
}

TEST_F(UploadLedgerTest, NothingOpenLeavesNoFileAndManyEndedLinesAreWrittenAway)
{
    UploadLedger ledger;
    std::string why;
    ASSERT_TRUE(ledger.open(path, why)) << why;
    EXPECT_FALSE(exists());
    ledger.begun("main", "kept", "k");
    EXPECT_TRUE(exists());
    for (int i = 0; i < static_cast<int>(UploadLedger::COMPACT_AFTER) + 10; ++i) {
        ledger.begun("main", "one", std::to_string(i));
        ledger.ended("main", "one", std::to_string(i));
    }
    // Far fewer lines than the uploads begun: the file was written anew.
    const std::string written = text();
    EXPECT_LE(std::count(written.begin(), written.end(), '\n'), 2 * static_cast<long>(UploadLedger::COMPACT_AFTER) + 3);
    EXPECT_EQ((Found{{"main", "kept", "k", false}}), reopened());
    // A ledger opened with nothing open removes its file.
    {
        UploadLedger again;
        ASSERT_TRUE(again.open(path, why)) << why;
        again.forget(again.all()[0]);
    }
    UploadLedger last;
    ASSERT_TRUE(last.open(path, why)) << why;
    EXPECT_FALSE(exists());
}

TEST_F(UploadLedgerTest, AFolderThatCannotBeWrittenIsSaidSoAndTheListKeptInMemory)
{
    UploadLedger ledger;
    std::string why;
    const std::string missing = base + "/no-such-folder/multipart-uploads.jsonl";
    // Nothing to write yet: the open itself is fine.
    ASSERT_TRUE(ledger.open(missing, why)) << why;
    ledger.begun("main", "a", "1");
    EXPECT_NE(std::string::npos, ledger.takeProblem().find(missing));
    EXPECT_EQ("", ledger.takeProblem());
    ledger.left("main", "a", "1");
    EXPECT_EQ(1u, ledger.unheld().size());
}

// The sweep sleeps while the ledger has no work and is nudged when it gets
// some: an upload left by its writer, or a file that cannot be written;
// uploads begun, held and ended give it none.
TEST_F(UploadLedgerTest, TheSweepIsNudgedOnlyWhenThereIsWork)
{
    UploadLedger ledger;
    std::string why;
    ASSERT_TRUE(ledger.open(path, why)) << why;
    int nudges = 0;
    ledger.onWork([&nudges] { ++nudges; });
    ledger.begun("main", "a", "1");
    ledger.begun("main", "b", "2");
    ledger.ended("main", "b", "2");
    EXPECT_EQ(0, nudges);
    EXPECT_FALSE(ledger.hasWork());
    ledger.left("main", "a", "1");
    EXPECT_GE(nudges, 1);
    EXPECT_TRUE(ledger.hasWork());
    ledger.forget(ledger.unheld()[0]);
    EXPECT_FALSE(ledger.hasWork());

    // A ledger whose file cannot be written has work at its first line.
    UploadLedger unwritable;
    ASSERT_TRUE(unwritable.open(base + "/no-such-folder/multipart-uploads.jsonl", why)) << why;
    int told = 0;
    unwritable.onWork([&told] { ++told; });
    unwritable.begun("main", "c", "3");
    EXPECT_EQ(1, told);
    EXPECT_TRUE(unwritable.hasWork());
    unwritable.takeProblem();
    EXPECT_FALSE(unwritable.hasWork());

    // What an earlier process left is work from the open on.
    {
        UploadLedger killed;
        ASSERT_TRUE(killed.open(path, why)) << why;
        killed.begun("main", "d", "4");
    }
    UploadLedger afterACrash;
    ASSERT_TRUE(afterACrash.open(path, why)) << why;
    EXPECT_TRUE(afterACrash.hasWork());
}

}  // namespace
