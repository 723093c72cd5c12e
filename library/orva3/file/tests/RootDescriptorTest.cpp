// orva3::file::RootDescriptor: everything below the root is reached beneath
// its descriptor; links are followed by their text while they stay inside
// (whatever their form) and refused when they lead out; the holder of an
// entry is the folder found, whatever becomes of its path afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TempTree.h"
#include "orva3/file/RootDescriptor.h"

using orva3::file::RootDescriptor;
using orva3::file::testing::TempTree;

namespace {

class RootDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.dir("root/pub/sub");
        tree.file("root/pub/a.txt", "A");
        tree.dir("outside");
        tree.file("outside/secret.txt", "S");
        tree.link("pub", "root/relative-in");
        tree.link(tree.posix("root/pub"), "root/absolute-in");
        tree.link("../root/pub", "root/climbing-in");
        tree.link("absolute-in", "root/chain-in");
        tree.link("../../../root/pub/a.txt", "root/pub/sub/file-back");
        tree.link(tree.posix("outside"), "root/absolute-out");
        tree.link("../outside", "root/relative-out");
        tree.link("absolute-out", "root/chain-out");
        tree.link("/proc/self/root", "root/magic");
        tree.link("pub/missing", "root/dangling-in");
        tree.link("loop", "root/loop");
        ASSERT_TRUE(root.open(tree.posix("root")));
    }

    // The inode a Linux path names, links followed.
    ino_t inodeOf(const std::string& relative) const
    {
        struct stat status;
        return ::stat(tree.posix(relative).c_str(), &status) == 0 ? status.st_ino : 0;
    }

    TempTree tree;
    RootDescriptor root;
};

struct Resolution {
    const char* below;
    const char* leadsTo;  // below the temporary folder; null: refused with error
    int error;
};

void expectResolutions(const RootDescriptor& root, const TempTree& tree, const Resolution* cases, size_t count,
                       const char* how)
{
    for (size_t i = 0; i < count; ++i) {
        const Resolution& c = cases[i];
        errno = 0;
        const int opened = root.open(c.below, O_PATH);
        const int error = errno;
        if (c.leadsTo == nullptr) {
            EXPECT_LT(opened, 0) << how << " [" << c.below << "]";
            EXPECT_EQ(c.error, error) << how << " [" << c.below << "]: " << std::strerror(error);
            if (opened >= 0) ::close(opened);
            continue;
        }
        ASSERT_GE(opened, 0) << how << " [" << c.below << "]: " << std::strerror(error);
        struct stat found;
        struct stat expected;
        ASSERT_EQ(0, ::fstat(opened, &found));
        ASSERT_EQ(0, ::stat(tree.posix(c.leadsTo).c_str(), &expected));
        EXPECT_EQ(expected.st_ino, found.st_ino) << how << " [" << c.below << "] should lead to " << c.leadsTo;
        ::close(opened);
    }
}

}  // namespace

// Links of every form that stay inside are followed (absolute ones and
// those that climb and come back by the walk the kernel will not make);
// every form that leads out is refused, with nothing opened outside.
TEST_F(RootDescriptorTest, LinksAreFollowedBeneathTheRootAndRefusedOutside)
{
    const Resolution cases[] = {
        {"", "root", 0},
        {"pub/a.txt", "root/pub/a.txt", 0},
        {"relative-in/a.txt", "root/pub/a.txt", 0},
        {"absolute-in/a.txt", "root/pub/a.txt", 0},
        {"absolute-in", "root/pub", 0},
        {"climbing-in/a.txt", "root/pub/a.txt", 0},
        {"chain-in/sub", "root/pub/sub", 0},
        {"pub/sub/file-back", "root/pub/a.txt", 0},
        {"absolute-in/sub/file-back", "root/pub/a.txt", 0},
        {"absolute-out/secret.txt", nullptr, EXDEV},
        {"absolute-out", nullptr, EXDEV},
        {"relative-out/secret.txt", nullptr, EXDEV},
        {"chain-out", nullptr, EXDEV},
        {"magic/etc", nullptr, EXDEV},
        {"dangling-in", nullptr, ENOENT},
        {"pub/missing/x", nullptr, ENOENT},
        {"pub/a.txt/x", nullptr, ENOTDIR},
        {"loop", nullptr, ELOOP},
        {"loop/x", nullptr, ELOOP},
    };
    expectResolutions(root, tree, cases, sizeof cases / sizeof cases[0], "opened by its real path");

    // Opened by a path through a link: absolute targets may name the root
    // either way.
    tree.link(tree.posix("root"), "root-link");
    tree.link(tree.posix("root-link/pub"), "root/through-opened");
    RootDescriptor viaLink;
    ASSERT_TRUE(viaLink.open(tree.posix("root-link")));
    const Resolution again[] = {
        {"absolute-in/a.txt", "root/pub/a.txt", 0},
        {"through-opened/a.txt", "root/pub/a.txt", 0},
        {"relative-out/secret.txt", nullptr, EXDEV},
    };
    expectResolutions(viaLink, tree, again, sizeof again / sizeof again[0], "opened through a link");
    // A copy works on when the one it was made from is closed.
    const RootDescriptor copy = viaLink;
    viaLink.close();
    expectResolutions(copy, tree, again, sizeof again / sizeof again[0], "a copy");
}

// Creating follows the same rules: through a link that stays inside the
// file is made where it leads; through one that leads out nothing is made.
TEST_F(RootDescriptorTest, CreatingFollowsLinksInsideOnly)
{
    for (const char* below : {"absolute-in/new.txt", "climbing-in/other.txt"}) {
        const int made = root.open(below, O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(made, 0) << below << ": " << std::strerror(errno);
        ::close(made);
    }
    EXPECT_TRUE(tree.exists("root/pub/new.txt"));
    EXPECT_TRUE(tree.exists("root/pub/other.txt"));
    for (const char* below : {"absolute-out/new.txt", "relative-out/new.txt", "chain-out/new.txt"}) {
        errno = 0;
        EXPECT_LT(root.open(below, O_WRONLY | O_CREAT, 0644), 0) << below;
        EXPECT_EQ(EXDEV, errno) << below;
    }
    EXPECT_FALSE(tree.exists("outside/new.txt"));
    // A link that leads out is no place to write through either.
    errno = 0;
    EXPECT_LT(root.open("absolute-out", O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(EXDEV, errno);
}

// The holder is the folder found with the last name left as it stands; it
// stays the folder found when its path is swapped for a link that leads
// out, so what acts through it acts inside.
TEST_F(RootDescriptorTest, TheHolderIsTheFolderFoundWhateverItsPathBecomes)
{
    std::string name;
    int holder = root.openHolder("absolute-in", name);
    ASSERT_GE(holder, 0);
    EXPECT_EQ("absolute-in", name) << "the last name is never followed";
    struct stat status;
    ASSERT_EQ(0, ::fstat(holder, &status));
    EXPECT_EQ(inodeOf("root"), status.st_ino);
    ::close(holder);

    errno = 0;
    EXPECT_LT(root.openHolder("", name), 0);
    EXPECT_EQ(EBUSY, errno) << "the root has no holder beneath itself";
    errno = 0;
    EXPECT_LT(root.openHolder("absolute-out/secret.txt", name), 0);
    EXPECT_EQ(EXDEV, errno);

    holder = root.openHolder("chain-in/a.txt", name);
    ASSERT_GE(holder, 0);
    EXPECT_EQ("a.txt", name);
    ASSERT_EQ(0, ::rename(tree.posix("root/pub").c_str(), tree.posix("root/kept").c_str()));
    tree.link(tree.posix("outside"), "root/pub");
    tree.file("outside/a.txt", "outside");
    const int written = ::openat(holder, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
    ASSERT_GE(written, 0);
    ASSERT_EQ(1, ::write(written, "N", 1));
    ::close(written);
    ::close(holder);
    EXPECT_EQ("N", tree.read("root/kept/a.txt"));
    EXPECT_EQ("outside", tree.read("outside/a.txt"));
}

// A folder found beneath a root is held as a root of its own: what lies
// below it is reached beneath its descriptor, whatever its path names
// afterwards; a path that leads out of the outer root, or to no folder,
// holds nothing.
TEST_F(RootDescriptorTest, AFolderFoundBeneathTheRootStaysTheFolderFound)
{
    struct Case {
        const char* below;
        int error;  // 0: held
    };
    const Case cases[] = {
        {"pub", 0},
        {"absolute-in", 0},
        {"chain-in/sub", 0},
        {"absolute-out", EXDEV},
        {"relative-out", EXDEV},
        {"magic", EXDEV},
        {"pub/a.txt", ENOTDIR},
        {"missing", ENOENT},
        {"../outside", EXDEV},
    };
    for (const Case& c : cases) {
        RootDescriptor home;
        errno = 0;
        const bool held = home.openBeneath(root, c.below);
        EXPECT_EQ(c.error == 0, held) << c.below;
        EXPECT_EQ(held, home.isOpen()) << c.below;
        if (c.error != 0) {
            EXPECT_EQ(c.error, errno) << c.below << ": " << std::strerror(errno);
        }
    }

    RootDescriptor home;
    ASSERT_TRUE(home.openBeneath(root, "chain-in"));
    // The home's own absolute links are followed beneath it.
    tree.link(tree.posix("root/pub/sub"), "root/pub/to-sub");
    int opened = home.open("to-sub", O_PATH | O_DIRECTORY);
    ASSERT_GE(opened, 0) << std::strerror(errno);
    ::close(opened);
    // The home swapped for a link that leads out: the session's root is
    // still the folder it found.
    ASSERT_EQ(0, ::rename(tree.posix("root/pub").c_str(), tree.posix("root/moved").c_str()));
    tree.link(tree.posix("outside"), "root/pub");
    tree.file("outside/a.txt", "outside");
    opened = home.open("a.txt", O_RDONLY);
    ASSERT_GE(opened, 0) << std::strerror(errno);
    char first = 0;
    ASSERT_EQ(1, ::read(opened, &first, 1));
    ::close(opened);
    EXPECT_EQ('A', first);
    // Found again now, by the same names: refused, nothing outside held.
    RootDescriptor again;
    errno = 0;
    EXPECT_FALSE(again.openBeneath(root, "pub"));
    EXPECT_EQ(EXDEV, errno);
}
