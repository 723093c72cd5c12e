/*
 * Runs the record builders against real files in a temporary directory. The files are made with
 * POSIX calls and read back through the Win32 ones, so the cases tie mode bits to access entries
 * and Unix times to local date fields. The fixture provides both spellings of a path and removes
 * the directory after each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/file.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orva3/data/UtilityFileRecords.h"
#include "orva3/data/DataFileSecurity.h"
#include "orva3/data/DataFileTimeStamp.h"

using orva3::UtilityFile;
using orva3::data::DataFileSecurity;

namespace {

// The fixture has the same name as the class it tests, which is why the tests write out
// orva3::UtilityFileRecords in full.
class UtilityFileRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the generated name over the six X in place.
        char pattern[] = "/tmp/orva_filerecords_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        linuxRoot_ = pattern;
        // The directory /tmp/orva_filerecords_ab12cd, for example, becomes
        // C:\tmp\orva_filerecords_ab12cd.
        root_ = "C:" + linuxRoot_;
        std::replace(root_.begin(), root_.end(), '/', '\\');
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw for a file system error, so a failed
        // clean-up does not fail the test.
        std::filesystem::remove_all(linuxRoot_, ignored);
    }

    // onDisk is for the POSIX calls that prepare a file and at for the code under test; with the
    // same name both lead to the same file.
    std::string onDisk(const std::string& name) const { return linuxRoot_ + "/" + name; }
    std::string at(const std::string& name) const { return root_ + "\\" + name; }

    std::string linuxRoot_;
    std::string root_;
};

// The name of the effective user, or an empty string when the user id has no passwd entry, as can
// happen in a container; the caller then skips its check of the owner's name.
std::string currentUser()
{
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? user->pw_name : "";
}

}  // namespace

TEST_F(UtilityFileRecords, SecuritiesOfADirectoryFollowTheModeBits)
{
    ASSERT_EQ(mkdir(onDisk("dir").c_str(), 0700), 0);
    // mkdir's mode is cut down by the process's umask, so chmod sets the exact bits: 7 is read,
    // write and execute for the owner, 5 read and execute for the group, 1 execute for everyone
    // else.
    ASSERT_EQ(chmod(onDisk("dir").c_str(), 0751), 0);
    const std::vector<DataFileSecurity> entries = orva3::UtilityFileRecords::getSecurities(at("dir"));
    // ASSERT, because the lines below index three entries.
    ASSERT_EQ(entries.size(), 3u);
    // Owner, group, everyone else, in the list's order.
    if (!currentUser().empty()) {
        EXPECT_EQ(entries[0].getAccount(), currentUser());
    }
    EXPECT_EQ(entries[2].getAccount(), "Everyone");
    const struct {
        bool read, write, execute;
    } expected[] = {{true, true, true}, {true, false, true}, {false, false, true}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].isReadData(), expected[i].read) << i;
        EXPECT_EQ(entries[i].isWriteData(), expected[i].write) << i;
        EXPECT_EQ(entries[i].isExecute(), expected[i].execute) << i;
    }
}

TEST_F(UtilityFileRecords, SecuritiesOfAFileWithoutRightsForOthers)
{
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its mode is changed.
    std::ofstream(onDisk("f.txt")) << "x";
    // Mode 0640 gives the owner read and write, the group read, and everyone else nothing.
    ASSERT_EQ(chmod(onDisk("f.txt").c_str(), 0640), 0);
    const std::vector<DataFileSecurity> entries = orva3::UtilityFileRecords::getSecurities(at("f.txt"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].isReadData());
    EXPECT_TRUE(entries[0].isWriteData());
    EXPECT_FALSE(entries[0].isExecute());
    EXPECT_TRUE(entries[1].isReadData());
    EXPECT_FALSE(entries[1].isWriteData());
    // An entry that grants nothing is still listed.
    EXPECT_EQ(entries[2].getAccount(), "Everyone");
    EXPECT_FALSE(entries[2].isReadData());
    EXPECT_FALSE(entries[2].isWriteData());
    EXPECT_FALSE(entries[2].isExecute());
}

// A missing file, an empty path and a path on another drive end alike in an empty list, not in an
// exception.
TEST_F(UtilityFileRecords, SecuritiesOfAMissingPathAreEmpty)
{
    EXPECT_TRUE(orva3::UtilityFileRecords::getSecurities(at("missing")).empty());
    EXPECT_TRUE(orva3::UtilityFileRecords::getSecurities("").empty());
    EXPECT_TRUE(orva3::UtilityFileRecords::getSecurities("D:\\other\\drive").empty());
}

TEST_F(UtilityFileRecords, TimeStampOfANullHandleIsCleared)
{
    // Compared as text with a new stamp, which covers the three times in one check.
    const std::string cleared = orva3::data::DataFileTimeStamp().formatTimes(",");
    EXPECT_EQ(orva3::UtilityFileRecords::getFileTimeStamp(nullptr).formatTimes(","), cleared);
}

TEST_F(UtilityFileRecords, TimeStampOfAnOpenFileInLocalTime)
{
    std::ofstream(onDisk("t.txt")) << "x";
    // A write time of an hour ago with milliseconds, an access time of now.
    const std::time_t written = std::time(nullptr) - 3600;
    // utimensat takes the access time first and the write time second, with a nanosecond part: 250
    // * 1000000 is 250 ms. The two lie an hour apart, so mixing them up would show in the result.
    const timespec times[2] = {{std::time(nullptr), 0}, {written, 250 * 1000000L}};
    ASSERT_EQ(utimensat(AT_FDCWD, onDisk("t.txt").c_str(), times, 0), 0);

    HANDLE file = CreateFileA(at("t.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The times are read while the handle is still open, hence the close on the next line and the
    // checks after it.
    const orva3::type::DateTime lastWrite = orva3::UtilityFileRecords::getFileTimeStamp(file).getLastWriteTime();
    CloseHandle(file);

    std::tm local{};
    // The expected fields come from the same time zone as the result, so the test does not depend
    // on where it runs. tm_year counts from 1900 and tm_mon from 0, which explains the two
    // additions below.
    localtime_r(&written, &local);
    EXPECT_EQ(lastWrite.getYear(), local.tm_year + 1900);
    EXPECT_EQ(lastWrite.getMonth(), local.tm_mon + 1);
    EXPECT_EQ(lastWrite.getDay(), local.tm_mday);
    EXPECT_EQ(lastWrite.getHour(), local.tm_hour);
    EXPECT_EQ(lastWrite.getMinute(), local.tm_min);
    EXPECT_EQ(lastWrite.getSecond(), local.tm_sec);
    EXPECT_EQ(lastWrite.getMillisecond(), 250);
}
