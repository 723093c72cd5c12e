// FileSystemRoot's measures for a session's policy: where a client path
// leads below the root (what folder rules are matched against), what the
// root and an entry hold (what a quota counts), and the folders that hold a
// path (whose homes a rename crosses).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempTree.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::file::FileSystemRoot;
using orva3::file::testing::TempTree;

TEST(FileSystemRootUsage, PathBelowRootIsWhereTheClientPathLeadsOrEmptyWhenRefused)
{
    TempTree tree;
    tree.dir("home/inbox/deep");
    tree.dir("home/pub");
    FileSystemRoot session;
    session.setRoot(tree.win("home"));
    ASSERT_TRUE(session.changeDirectory("/pub"));
    const struct {
        const char* client;
        const char* below;
    } cases[] = {
        {"/", "/"},
        {".", "/pub"},
        {"x.txt", "/pub/x.txt"},
        {"../inbox/a.txt", "/inbox/a.txt"},
        {"/pub/../inbox/deep/", "/inbox/deep"},
        {"\\inbox\\b", "/inbox/b"},
        {"../../outside", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.below, session.pathBelowRoot(c.client)) << c.client;
}

TEST(FileSystemRootUsage, MeasureRootCountsRegularFilesAndFoldersBelowItAndNoLinkTarget)
{
    TempTree tree;
    tree.dir("home/a/b");
    tree.dir("outside");
    tree.file("home/one.txt", "12345");
    tree.file("home/a/two.txt", "123");
    tree.file("home/a/b/three.txt", "");
    tree.file("outside/big.txt", std::string(1000, 'x'));
    ASSERT_EQ(0, symlink(tree.posix("outside").c_str(), tree.posix("home/a/out").c_str()));
    ASSERT_EQ(0, symlink(tree.posix("outside/big.txt").c_str(), tree.posix("home/big.txt").c_str()));
    FileSystemRoot session;
    session.setRoot(tree.win("home"));
    std::int64_t bytes = -1;
    std::int64_t files = -1;
    ASSERT_TRUE(session.measureRoot(bytes, files));
    EXPECT_EQ(8, bytes);
    EXPECT_EQ(5, files) << "three files and the folders a and a/b";

    session.setRoot(tree.win("missing"));
    EXPECT_FALSE(session.measureRoot(bytes, files));
}

// What a rename across homes asks: the folders that hold a path, by
// identity, up to the root; and what an entry holds, counted as the root's
// measure counts it.
TEST(FileSystemRootUsage, HoldingFoldersRunUpToTheRootAndAnEntryIsMeasuredAsTheRootIs)
{
    TempTree tree;
    tree.dir("home/a/b");
    tree.file("home/a/b/file.txt", "1234");
    tree.file("home/a/top.txt", "12");
    ASSERT_EQ(0, symlink("a", tree.posix("home/link").c_str()));
    FileSystemRoot session;
    session.setRoot(tree.win("home"));
    const auto identity = [&](const char* below) {
        struct stat status {};
        EXPECT_EQ(0, ::stat(tree.posix(below).c_str(), &status)) << below;
        return orva3::file::FolderIdentity{status.st_dev, status.st_ino};
    };
    EXPECT_EQ(identity("home"), session.rootIdentity());
    using Folders = std::vector<orva3::file::FolderIdentity>;
    EXPECT_EQ((Folders{identity("home/a/b"), identity("home/a"), identity("home")}),
              session.holdingFolders("/a/b/file.txt"));
    EXPECT_EQ((Folders{identity("home")}), session.holdingFolders("/not-there-yet.txt"));
    EXPECT_EQ((Folders{identity("home/a")}).front(), session.holdingFolders("/link/top.txt").front())
        << "a link on the way leads where it leads";
    EXPECT_TRUE(session.holdingFolders("../outside").empty());

    std::int64_t bytes = -1;
    std::int64_t files = -1;
    ASSERT_TRUE(session.measureEntry("/a", bytes, files));
    EXPECT_EQ(6, bytes);
    EXPECT_EQ(4, files) << "a, b and the two files";
    ASSERT_TRUE(session.measureEntry("/a/top.txt", bytes, files));
    EXPECT_EQ(2, bytes);
    EXPECT_EQ(1, files);
    ASSERT_TRUE(session.measureEntry("/link", bytes, files));
    EXPECT_EQ(0, files) << "a link counts as nothing";
    EXPECT_FALSE(session.measureEntry("/missing", bytes, files));
}
