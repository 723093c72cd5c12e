// What a path is on disk: where another mount begins, and removing a folder
// without ever taking a link for one.
#include "orva3/file/PathOnDisk.h"

#include <gtest/gtest.h>

#include "TempTree.h"

using orva3::file::PathOnDisk;
using orva3::file::testing::TempTree;

TEST(PathOnDisk, AMountBeginsWhereTheSystemSaysSo)
{
    TempTree tree;
    tree.dir("a/b");
    tree.link(tree.posix("a"), "link");
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("a")));
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("a/b") + "\\"));
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("link")));
    EXPECT_TRUE(PathOnDisk::isMountPoint("C:\\"));
    EXPECT_TRUE(PathOnDisk::isMountPoint("C:\\proc"));
    // What cannot be looked at is not entered.
    EXPECT_TRUE(PathOnDisk::isMountPoint(tree.win("missing")));
    EXPECT_TRUE(PathOnDisk::isMountPoint(""));
}

TEST(PathOnDisk, RemoveEmptyDirectoryNeverRemovesALink)
{
    TempTree tree;
    tree.dir("empty");
    tree.dir("target");
    tree.dir("full");
    tree.file("full/keep.txt");
    tree.link(tree.posix("target"), "link");
    tree.link(tree.posix("nowhere"), "dangling");
    tree.file("file.txt");
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {
        {"link", false}, {"link/", false}, {"dangling", false}, {"full", false},
        {"file.txt", false}, {"missing", false}, {"empty/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathOnDisk::removeEmptyDirectory(tree.win(c.name)), c.removed) << c.name;
    }
    for (const char* kept : {"link", "dangling", "target", "full/keep.txt", "file.txt"})
        EXPECT_TRUE(tree.exists(kept)) << kept;
    EXPECT_FALSE(tree.exists("empty"));
    EXPECT_FALSE(PathOnDisk::removeEmptyDirectory("C:\\"));
}
