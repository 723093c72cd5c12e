#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../../records/HomeFolder.h"
#include "../ThreadOrvaFtpServer.h"
#include "orva3/file/FileSystemRoot.h"

TEST(HomePath, JoinsTheHomeTextBelowTheTrimmedRoot)
{
    struct Case {
        const char* root;
        const char* userDir;
        const char* path;
        const char* homeText;
    };
    const Case cases[] = {
        // Trailing separator of the root dropped; "${user}" filled; the final
        // "/" dropped; every "\" of the whole path made "/".
        {"C:\\ftp\\", "/dir/${user}/", "C:/ftp/dir/bob", "/dir/bob/"},
        // Backslashes of the home become "/", a "/.." step is dropped.
        {"C:\\ftp", "\\a\\..\\b", "C:/ftp/a/b", "/a/b"},
        // No leading separator: still joined below the root, never beside it.
        {"C:\\ftp", "user", "C:/ftp/user", "user"},
        // Empty or "/" home: the trimmed root as it stands.
        {"C:\\ftp\\", "", "C:\\ftp", ""},
        {"C:\\ftp\\", "/", "C:\\ftp", "/"},
        // Trailing "." and separators of the root go before the join.
        {"C:\\ftp\\.", "/x", "C:/ftp/x", "/x"},
        {"C:\\ftp.", "", "C:\\ftp", ""},
        // Runs of "/" squeezed.
        {"C:\\ftp", "//x//${user}//", "C:/ftp/x/bob", "/x/bob/"},
    };
    for (const Case& c : cases) {
        std::string homeText;
        EXPECT_EQ(c.path, ThreadOrvaFtpServer::makeHomePath(c.root, c.userDir, "bob", homeText))
            << c.root << " + " << c.userDir;
        EXPECT_EQ(c.homeText, homeText) << c.userDir;
    }
}

TEST(HomePath, TrimKeepsATrailByteThatLooksLikeABackslash)
{
    // "表" is 95 5C in Shift_JIS: its trail byte is no separator.
    const std::string name = "C:\\data\\\x95\x5c";
    EXPECT_EQ(name, ThreadOrvaFtpServer::trimPathEnd(name));
    EXPECT_EQ(name, ThreadOrvaFtpServer::trimPathEnd(name + "\\."));
    EXPECT_EQ("", ThreadOrvaFtpServer::trimPathEnd("\\/."));
}

namespace {

// A scratch FTP root with a folder beside it that no home may reach.
struct HomeFolderTest : ::testing::Test {
    std::string base;
    std::string rootDir;  // the settings' form, "C:\..."

    void SetUp() override
    {
        char pattern[] = "/tmp/orvahomeXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        base = pattern;
        for (const char* folder : {"/ftp", "/ftp/alice", "/ftp/alice/sub", "/outside"})
            ASSERT_EQ(0, ::mkdir((base + folder).c_str(), 0755));
        std::ofstream(base + "/ftp/file.txt") << "x";
        std::ofstream(base + "/ftp/alice/a.txt") << "12345";
        std::ofstream(base + "/outside/secret.txt") << "secret";
        ASSERT_EQ(0, ::symlink("alice", (base + "/ftp/inside").c_str()));
        ASSERT_EQ(0, ::symlink((base + "/outside").c_str(), (base + "/ftp/out").c_str()));
        ASSERT_TRUE(win32::fromLinuxPath(base + "/ftp", rootDir));
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    HomeFolder::Found open(const char* userDir, orva3::file::RootDescriptor& home) const
    {
        std::string homeText;
        return HomeFolder::open(rootDir, HomeFolder::path(rootDir, userDir, "bob", homeText), home);
    }
};

}  // namespace

TEST_F(HomeFolderTest, AHomeIsFoundBeneathTheRootOrNotAtAll)
{
    using Found = HomeFolder::Found;
    const struct {
        const char* userDir;
        Found found;
    } cases[] = {
        {"/alice", Found::OPENED},   {"alice/sub", Found::OPENED}, {"/inside", Found::OPENED},
        {"/", Found::OPENED},        {"/out", Found::REFUSED},     {"/out/x", Found::REFUSED},
        {"/file.txt", Found::REFUSED}, {"/nobody", Found::MISSING}, {"/nobody/deeper", Found::MISSING},
        {"/../outside", Found::MISSING},
    };
    for (const auto& c : cases) {
        orva3::file::RootDescriptor home;
        EXPECT_EQ(c.found, open(c.userDir, home)) << c.userDir;
        EXPECT_EQ(c.found == Found::OPENED, home.isOpen()) << c.userDir;
    }
    // What the home holds is counted beneath the folder found.
    orva3::file::RootDescriptor home;
    ASSERT_EQ(Found::OPENED, open("/inside", home));
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    ASSERT_TRUE(orva3::file::FileSystemRoot::measureFolder(home, bytes, files));
    EXPECT_EQ(5, bytes);
}

TEST_F(HomeFolderTest, AHomeIsMadeBeneathTheRootAndNeverThroughALinkThatLeadsOut)
{
    orva3::file::RootDescriptor home;
    EXPECT_TRUE(HomeFolder::make(rootDir, "/new/deeper", home));
    EXPECT_TRUE(home.isOpen());
    struct stat status;
    EXPECT_EQ(0, ::stat((base + "/ftp/new/deeper").c_str(), &status));
    EXPECT_FALSE(HomeFolder::make(rootDir, "/out/made", home));
    EXPECT_FALSE(home.isOpen());
    EXPECT_NE(0, ::stat((base + "/outside/made").c_str(), &status));
}
