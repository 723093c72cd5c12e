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
    // The link's target is an ordinary folder in the same tree, so a true answer for the link
    // would be wrong whether or not it is followed.
    tree.link(tree.posix("a"), "link");
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("a")));
    // A trailing separator must not change the answer for an ordinary folder.
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("a/b") + "\\"));
    EXPECT_FALSE(PathOnDisk::isMountPoint(tree.win("link")));
    EXPECT_TRUE(PathOnDisk::isMountPoint("C:\\"));
    // Relies on Linux, where /proc is a file system of its own; the drive path "C:\proc" stands
    // for it.
    EXPECT_TRUE(PathOnDisk::isMountPoint("C:\\proc"));
    // What cannot be looked at is not entered.
    EXPECT_TRUE(PathOnDisk::isMountPoint(tree.win("missing")));
    // An empty path counts as a mount as well, so a caller that stops at mounts stops here too.
    EXPECT_TRUE(PathOnDisk::isMountPoint(""));
}

TEST(PathOnDisk, RemoveEmptyDirectoryNeverRemovesALink)
{
    TempTree tree;
    tree.dir("empty");
    // Left empty on purpose: were "link" followed, the folder behind it could be removed, and the
    // check for "target" below would fail.
    tree.dir("target");
    tree.dir("full");
    tree.file("full/keep.txt");
    tree.link(tree.posix("target"), "link");
    // Points at a name that is never created, so there is nothing behind the link to find.
    tree.link(tree.posix("nowhere"), "dangling");
    tree.file("file.txt");
    // "link/" is the tricky case, since a trailing slash normally makes a POSIX lookup follow the
    // link. "empty/" shows that the slash alone is no reason to refuse.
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
    // "dangling" is expected to exist, so tree.exists has to look at the link itself and not at
    // its missing target.
    for (const char* kept : {"link", "dangling", "target", "full/keep.txt", "file.txt"})
        EXPECT_TRUE(tree.exists(kept)) << kept;
    EXPECT_FALSE(tree.exists("empty"));
    EXPECT_FALSE(PathOnDisk::removeEmptyDirectory("C:\\"));
}

// The kernel's one-step answer: true only where the walk of real places
// would say "inside" too; everything it cannot vouch for is left to that
// walk (false), an absolute link back inside included.
TEST(PathOnDisk, TheKernelConfirmsOnlyWhatStaysBeneath)
{
    TempTree tree;
    tree.dir("root/pub/deep");
    tree.file("root/pub/a.txt");
    tree.dir("outside");
    tree.file("outside/secret.txt");
    // The first argument is the target as the link stores it, read from the folder the link sits
    // in; the second is where the link is made.
    tree.link("pub", "root/relative-in");
    tree.link("../outside", "root/relative-out");
    tree.link(tree.posix("outside"), "root/absolute-out");
    tree.link(tree.posix("root/pub"), "root/absolute-in");
    tree.link("../root/pub", "root/pub/up-and-back");
    tree.link("nowhere", "root/dangling");
    tree.link("/proc/self/root", "root/magic");
    const std::string root = tree.win("root");
    struct Case {
        const char* below;
        bool confirmed;
    } cases[] = {
        {"", true},
        {"pub", true},
        {"pub/a.txt", true},
        {"pub/deep", true},
        {"relative-in/a.txt", true},
        {"missing.txt", false},
        {"pub/missing/x", false},
        {"relative-out/secret.txt", false},
        {"absolute-out/secret.txt", false},
        {"absolute-in/a.txt", false},
        {"pub/up-and-back/a.txt", false},
        {"dangling", false},
        {"magic/etc", false},
    };
    for (const Case& c : cases) {
        const std::string below = c.below;
        // An empty entry means the base itself, passed without a trailing separator.
        const std::string path = below.empty() ? root : tree.win("root/" + below);
        EXPECT_EQ(c.confirmed, PathOnDisk::isConfirmedBeneath(root, path)) << c.below;
        // Checked in one direction only: whatever is confirmed must also lie within the root by
        // its real place. An unconfirmed path proves nothing, because "absolute-in" is inside and
        // still answers false.
        if (c.confirmed) {
            std::string rootPlace;
            std::string place;
            ASSERT_TRUE(PathOnDisk::realPlace(root, rootPlace));
            ASSERT_TRUE(PathOnDisk::realPlace(path, place));
            EXPECT_TRUE(PathOnDisk::isWithin(place, rootPlace)) << c.below;
        }
    }
    EXPECT_FALSE(PathOnDisk::isConfirmedBeneath(root, tree.win("outside/secret.txt")))
        << "a path whose text is not below the base";
    // "rootx" begins with the text of the base, but no separator follows it, so a bare prefix
    // comparison would get this wrong.
    EXPECT_FALSE(PathOnDisk::isConfirmedBeneath(root, tree.win("rootx")));
    // This base already ends in its separator, so the boundary check must not demand a second one
    // after it.
    EXPECT_TRUE(PathOnDisk::isConfirmedBeneath("C:\\", tree.win("root/pub/a.txt")));
}
