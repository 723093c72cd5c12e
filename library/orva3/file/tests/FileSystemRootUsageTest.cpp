// FileSystemRoot's measures for a session's policy: where a client path
// leads below the root (what folder rules are matched against), and what
// the root holds (what a quota counts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

TEST(FileSystemRootUsage, MeasureRootCountsRegularFilesBelowItAndNoLinkTarget)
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
    EXPECT_EQ(3, files);

    session.setRoot(tree.win("missing"));
    EXPECT_FALSE(session.measureRoot(bytes, files));
}
