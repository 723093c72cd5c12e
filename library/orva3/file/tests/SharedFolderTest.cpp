// orva3::file::SharedFolder, as the roots of many sessions meet it: every
// root of one folder holds one descriptor between them, however it was
// opened; a folder replaced at the same path is a folder of its own; the
// descriptor goes with its last holder; each root still acts only beneath
// the folder it found.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TempTree.h"
#include "orva3/file/RootDescriptor.h"
#include "orva3/file/SharedFolder.h"

using orva3::file::RootDescriptor;
using orva3::file::testing::TempTree;

namespace {

// The descriptors this process holds now.
int openDescriptors()
{
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count - 1;  // the listing's own
}

// What the file at below holds, read beneath the root; "" when it cannot
// be opened there.
std::string readBeneath(const RootDescriptor& root, const std::string& below)
{
    const int file = root.open(below, O_RDONLY, 0, RootDescriptor::Use::READ);
    if (file < 0) return "";
    char buffer[64];
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    ::close(file);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
}

class SharedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.dir("top/home");
        tree.file("top/home/kept.txt", "home");
        tree.dir("top/other");
        tree.file("top/other/kept.txt", "other");
        tree.link("home", "top/home-link");
        ASSERT_TRUE(top.open(tree.posix("top")));
    }

    TempTree tree;
    RootDescriptor top;
};

}  // namespace

// However a root of the folder was found (its path, a link to it, beneath
// another root, a copy), it holds the one descriptor the first holds; a
// hundred roots add one descriptor, not a hundred, and another folder has
// its own.
TEST_F(SharedFolderTest, RootsOfOneFolderHoldOneDescriptor)
{
    const int before = openDescriptors();
    std::vector<RootDescriptor> roots(100);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        switch (i % 3) {
        case 0:
            ASSERT_TRUE(roots[i].open(tree.posix("top/home")));
            break;
        case 1:
            ASSERT_TRUE(roots[i].open(tree.posix("top/home-link")));
            break;
        default:
            ASSERT_TRUE(roots[i].openBeneath(top, "home"));
            break;
        }
    }
    const RootDescriptor copy = roots[7];
    EXPECT_EQ(openDescriptors(), before + 1);
    for (const RootDescriptor& root : roots) {
        EXPECT_EQ(root.get(), roots[0].get());
        EXPECT_EQ(readBeneath(root, "kept.txt"), "home");
    }
    EXPECT_EQ(copy.get(), roots[0].get());

    RootDescriptor other;
    ASSERT_TRUE(other.openBeneath(top, "other"));
    EXPECT_NE(other.get(), roots[0].get());
    EXPECT_EQ(readBeneath(other, "kept.txt"), "other");
    EXPECT_EQ(openDescriptors(), before + 2);
}

// The descriptor stays while any root holds it and goes with the last:
// roots closed one by one leave the others working, and the last one's
// close gives the descriptor back.
TEST_F(SharedFolderTest, TheDescriptorGoesWithItsLastHolder)
{
    const int before = openDescriptors();
    {
        RootDescriptor first;
        ASSERT_TRUE(first.open(tree.posix("top/home")));
        RootDescriptor second;
        ASSERT_TRUE(second.openBeneath(top, "home"));
        first.close();
        EXPECT_EQ(readBeneath(second, "kept.txt"), "home");
        EXPECT_EQ(openDescriptors(), before + 1);
        RootDescriptor moved = std::move(second);
        EXPECT_EQ(readBeneath(moved, "kept.txt"), "home");
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
    // Held again afresh after the last went.
    RootDescriptor again;
    ASSERT_TRUE(again.open(tree.posix("top/home")));
    EXPECT_EQ(readBeneath(again, "kept.txt"), "home");
    EXPECT_EQ(openDescriptors(), before + 1);
}

// A home moved away and made anew at its path while a session holds the
// old one: a new login's root is the new folder (its own descriptor), the
// session's stays the folder it found, and neither reaches the other's
// files by any name.
TEST_F(SharedFolderTest, AFolderReplacedAtItsPathIsHeldAnew)
{
    RootDescriptor held;
    ASSERT_TRUE(held.open(tree.posix("top/home")));
    ASSERT_EQ(::rename(tree.posix("top/home").c_str(), tree.posix("top/home-before").c_str()), 0);
    tree.dir("top/home");
    tree.file("top/home/kept.txt", "new home");

    for (const bool beneath : {false, true}) {
        SCOPED_TRACE(beneath ? "opened beneath the top" : "opened by its path");
        RootDescriptor fresh;
        ASSERT_TRUE(beneath ? fresh.openBeneath(top, "home") : fresh.open(tree.posix("top/home")));
        EXPECT_NE(fresh.get(), held.get());
        EXPECT_EQ(readBeneath(fresh, "kept.txt"), "new home");
        EXPECT_EQ(readBeneath(held, "kept.txt"), "home");
        EXPECT_EQ(readBeneath(fresh, "../home-before/kept.txt"), "");
        EXPECT_EQ(readBeneath(held, "../home/kept.txt"), "");
    }
}

// Sessions log in and out of one home on many threads at once: every root
// made meanwhile works beneath the folder, and when all are gone so is the
// descriptor (a holder that found the last one going gets a live one).
TEST_F(SharedFolderTest, RootsMadeAndDroppedOnManyThreadsShareSoundly)
{
    const int before = openDescriptors();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, &wrong] {
            for (int i = 0; i < 300; ++i) {
                RootDescriptor root;
                if (!root.openBeneath(top, "home") || readBeneath(root, "kept.txt") != "home") ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(openDescriptors(), before);
}
