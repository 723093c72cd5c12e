// What other local users may read of a data folder (SecretFiles), and the
// temporary files of a cut write that the start removes (LeftoverFiles).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../LeftoverFiles.h"
#include "../SecretFiles.h"
#include "RecordsTestSupport.h"

namespace {

// Uses lstat, so a link reports its own mode and not its target's. A failed call gives 0xFFFF,
// which lies above the 07777 mask, so it can never equal an expected mode.
unsigned modeOf(const std::string& linuxPath)
{
    struct stat status {};
    if (::lstat(linuxPath.c_str(), &status) != 0) return 0xFFFF;
    return status.st_mode & 07777;
}

}  // namespace

class DataFolderFilesTest : public records_test::TempFolderTest {
protected:
    // The base SetUp must run first, because it makes the temporary folder that linuxPath builds
    // on. In the list "data" stands before its subfolders, since mkdir makes one level only.
    void SetUp() override
    {
        records_test::TempFolderTest::SetUp();
        for (const char* folder : {"data", "data/cnf", "data/dat", "data/log", "data/hlp", "outside"})
            ASSERT_EQ(0, ::mkdir(linuxPath(folder).c_str(), 0755));
    }
    void file(const std::string& name, unsigned mode)
    {
        writeRaw(name, "x");
        // A new file's mode is cut by the umask; chmod sets it exactly, so 0666 really is 0666
        // before the run.
        ASSERT_EQ(0, ::chmod(linuxPath(name).c_str(), mode));
    }
};

TEST_F(DataFolderFilesTest, FoldersAndLogsForTheGroupSecretsForTheOwnerNeverThroughALink)
{
    // Each row is one file with its mode before and after the run. The security log going from
    // 0600 to 0640 shows that a log's mode is set, not merely narrowed.
    const struct {
        const char* name;
        unsigned before;
        unsigned after;
    } files[] = {
        {"data/log/OrvaFtpServer.log", 0644, 0640},
        {"data/log/OrvaFtpServer.log.1", 0666, 0640},
        {"data/log/OrvaFtpServer.log.10", 0644, 0640},
        {"data/log/OrvaFtpSecurity.log", 0644, 0640},
        {"data/log/OrvaFtpSecurity.log.3", 0600, 0640},
        {"data/log/notes.txt", 0644, 0644},              // not a log file: kept
        {"data/log/OrvaFtpServer.log.old", 0644, 0644},
        {"data/cnf/OrvaPasswordKey.txt", 0644, 0600},
        {"data/cnf/OrvaFtpServer.key", 0640, 0600},
        {"data/cnf/config.xml", 0644, 0644},
        {"data/dat/account.xml", 0644, 0600},
        {"data/hlp/ZebMainFrame.htm", 0644, 0644},
        {"outside/target.log", 0644, 0644},              // reached only through a link
    };
    for (const auto& each : files) file(each.name, each.before);
    // The link has a rotated log's name. A chmod that followed it would turn the target from 0644
    // to 0640, and the last row of the table would fail.
    ASSERT_EQ(0, ::symlink(linuxPath("outside/target.log").c_str(), linuxPath("data/log/OrvaFtpServer.log.2").c_str()));

    EXPECT_TRUE(SecretFiles::protect(path("data")));
    EXPECT_EQ(0750u, modeOf(linuxPath("data")));
    EXPECT_EQ(0750u, modeOf(linuxPath("data/cnf")));
    EXPECT_EQ(0750u, modeOf(linuxPath("data/log")));
    EXPECT_EQ(0700u, modeOf(linuxPath("data/dat")));
    EXPECT_EQ(0755u, modeOf(linuxPath("data/hlp")));
    for (const auto& each : files) EXPECT_EQ(each.after, modeOf(linuxPath(each.name))) << each.name;
    EXPECT_TRUE(SecretFiles::protect(path("data"))) << "a second run finds nothing to change";
}

TEST_F(DataFolderFilesTest, OnlyTheServersOwnTemporaryFilesGoAtTheStart)
{
    // Names that differ by little from a temporary name must stay: "tmp42" lacks the second
    // number, "tmpx-1" has a letter for the first, and ".new.abc" ends in three characters where
    // the removed one has six.
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"data/dat/.account.xml.tmp4242-0", true},
        {"data/dat/.failure.xml.tmp17-12", true},
        {"data/cnf/.config.xml.tmp99-3", true},
        {"data/cnf/.log.xml.tmp5-0", true},
        {"data/cnf/OrvaPasswordKey.txt.new.a1B2c3", true},
        {"data/cnf/OrvaLogLevel.txt.Zz09Aa", true},
        {"data/cnf/OrvaPasswordKey.txt.new", false},      // a re-key's new key: the start finishes it
        {"data/cnf/OrvaPasswordKey.txt", false},
        {"data/dat/account.xml", false},
        {"data/dat/.account.xml.tmp42", false},
        {"data/dat/.account.xml.tmpx-1", false},
        {"data/dat/.config.xml.tmp1-1", false},            // not a file of dat
        {"data/cnf/OrvaPasswordKey.txt.new.abc", false},
        {"data/log/.account.xml.tmp1-1", false},           // not a folder it writes those in
        {"data/.account.xml.tmp1-1", false},
        {"outside/.account.xml.tmp1-1", false},
    };
    for (const auto& each : files) file(each.name, 0600);
    // A link so named goes itself; what it points at stays.
    ASSERT_EQ(0, ::symlink(linuxPath("outside/.account.xml.tmp1-1").c_str(),
                           linuxPath("data/dat/.account.xml.tmp7-7").c_str()));

    // The call takes the "C:" form but reports Linux paths. Both lists are sorted before
    // comparing, so the order of removal is left open.
    std::vector<std::string> removed = LeftoverFiles::remove(path("data"));
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {linuxPath("data/dat/.account.xml.tmp7-7")};
    for (const auto& each : files)
        if (each.removed) expected.push_back(linuxPath(each.name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, removed);
    // Also covers the link's target: its row says not removed, so it must still be there after the
    // link itself has gone.
    for (const auto& each : files) EXPECT_EQ(each.removed, ::access(linuxPath(each.name).c_str(), F_OK) != 0) << each.name;
    EXPECT_TRUE(LeftoverFiles::remove(path("data")).empty());
}
