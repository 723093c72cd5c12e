// orva3::file::RootDescriptor's places: where a path resolves to beneath the
// root (every link followed, what is missing kept by its names), and the
// fence that judges that place in the step that opens it, so that a folder
// it refuses is refused however a path reaches it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "TempTree.h"
#include "orva3/file/RootDescriptor.h"

using orva3::file::RootDescriptor;
using orva3::file::testing::TempTree;
using Use = RootDescriptor::Use;

namespace {

// A home with a folder a rule denies, one it sits in, and links of every
// form that lead into them.
class RootDescriptorPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.dir("home/area/denied/deep");
        tree.dir("home/pub");
        tree.file("home/area/denied/f.txt", "SECRET");
        tree.file("home/pub/ok.txt", "OK");
        tree.link("area/denied", "home/lnk");
        tree.link("lnk", "home/chain");
        tree.link(tree.posix("home/area/denied"), "home/absolute");
        tree.link("area", "home/above");
        tree.link("area/denied/f.txt", "home/f");
        tree.link("../area/denied", "home/pub/back");
        tree.link("area/denied/new.txt", "home/dangling");
        tree.link("../outside", "home/out");
        ASSERT_TRUE(root.open(tree.posix("home")));
    }

    TempTree tree;
    RootDescriptor root;
};

TEST_F(RootDescriptorPlaceTest, APathResolvesToWhereItsLinksLead)
{
    struct Case {
        const char* below;
        const char* place;  // null: refused
    } cases[] = {
        {"", "/"},
        {"pub/ok.txt", "/pub/ok.txt"},
        {"pub/missing/x", "/pub/missing/x"},
        {"lnk", "/area/denied"},
        {"lnk/f.txt", "/area/denied/f.txt"},
        {"lnk/deep", "/area/denied/deep"},
        {"lnk/new.txt", "/area/denied/new.txt"},
        {"chain/f.txt", "/area/denied/f.txt"},
        {"absolute/f.txt", "/area/denied/f.txt"},
        {"above/denied/f.txt", "/area/denied/f.txt"},
        {"f", "/area/denied/f.txt"},
        {"pub/back/f.txt", "/area/denied/f.txt"},
        {"pub/../lnk/f.txt", "/area/denied/f.txt"},
        // ".." is taken by the names, before any link is followed.
        {"lnk/../area/denied/f.txt", "/area/denied/f.txt"},
        {"lnk/../denied/f.txt", "/denied/f.txt"},
        {"dangling", "/area/denied/new.txt"},
        {"out", nullptr},
        {"out/x", nullptr},
        {"..", nullptr},
    };
    for (const Case& c : cases) {
        std::string place;
        const bool resolved = root.resolve(c.below, place);
        if (c.place == nullptr) {
            EXPECT_FALSE(resolved) << c.below << " -> " << place;
            continue;
        }
        EXPECT_TRUE(resolved) << c.below;
        EXPECT_EQ(c.place, place) << c.below;
    }
}

// The fence a session's rule "/area/denied=none" makes, counting what it
// was asked.
class FencedTest : public RootDescriptorPlaceTest {
protected:
    void SetUp() override
    {
        RootDescriptorPlaceTest::SetUp();
        root.setFence([this](const std::string& place, Use use) {
            asked.push_back(place);
            (void)use;
            return place != "/area/denied" && place.rfind("/area/denied/", 0) != 0;
        });
    }

    std::vector<std::string> asked;
};

TEST_F(FencedTest, EveryWayIntoTheDeniedFolderIsRefusedBeforeAnythingOpens)
{
    struct Case {
        const char* below;
        int flags;
        Use use;
    } cases[] = {
        {"lnk/f.txt", O_RDONLY, Use::READ},
        {"chain/f.txt", O_RDONLY, Use::READ},
        {"absolute/f.txt", O_RDONLY, Use::READ},
        {"above/denied/f.txt", O_RDONLY, Use::READ},
        {"pub/back/f.txt", O_RDONLY, Use::READ},
        {"f", O_RDONLY, Use::READ},
        {"area/denied/f.txt", O_RDONLY, Use::READ},
        {"lnk", O_PATH | O_DIRECTORY, Use::LIST},
        {"lnk", O_PATH | O_DIRECTORY, Use::ENTER},
        {"lnk/new.txt", O_WRONLY | O_CREAT | O_EXCL, Use::WRITE},
        {"dangling", O_WRONLY | O_CREAT, Use::WRITE},
        {"f", O_WRONLY | O_TRUNC, Use::WRITE},
    };
    for (const Case& c : cases) {
        errno = 0;
        const int opened = root.open(c.below, c.flags, 0644, c.use);
        EXPECT_LT(opened, 0) << c.below;
        EXPECT_EQ(EACCES, errno) << c.below << ": " << std::strerror(errno);
        if (opened >= 0) ::close(opened);
    }
    // A new file's name a link holds is taken, wherever it leads.
    errno = 0;
    EXPECT_LT(root.open("dangling", O_WRONLY | O_CREAT | O_EXCL, 0644, Use::WRITE), 0);
    EXPECT_EQ(EEXIST, errno);
    EXPECT_FALSE(tree.exists("home/area/denied/new.txt")) << "nothing was made through a link";
    EXPECT_EQ("SECRET", tree.read("home/area/denied/f.txt")) << "nothing was cut through a link";

    // A change in the folder a link leads into is judged at the entry there;
    // the link itself, in an allowed folder, is its own entry.
    std::string name;
    errno = 0;
    EXPECT_LT(root.openHolder("lnk/f.txt", name, Use::CHANGE), 0);
    EXPECT_EQ(EACCES, errno);
    const int holder = root.openHolder("lnk", name, Use::CHANGE);
    EXPECT_GE(holder, 0) << std::strerror(errno);
    if (holder >= 0) ::close(holder);
}

TEST_F(FencedTest, AllowedPlacesOpenAndLooksAreNotJudged)
{
    const int file = root.open("pub/ok.txt", O_RDONLY, 0, Use::READ);
    ASSERT_GE(file, 0) << std::strerror(errno);
    ::close(file);
    EXPECT_EQ(std::vector<std::string>{"/pub/ok.txt"}, asked) << "a path without links is judged once, by its names";

    asked.clear();
    const int look = root.open("lnk/f.txt", O_PATH);
    EXPECT_GE(look, 0) << "a look is no use of the place";
    if (look >= 0) ::close(look);
    EXPECT_TRUE(asked.empty());

    // A link that leads into an allowed folder is followed as before, and
    // the place judged is where it leads.
    tree.link("pub", "home/publink");
    asked.clear();
    const int through = root.open("publink/ok.txt", O_RDONLY, 0, Use::READ);
    EXPECT_GE(through, 0) << std::strerror(errno);
    if (through >= 0) ::close(through);
    EXPECT_EQ("/pub/ok.txt", asked.empty() ? std::string() : asked.back());
}

TEST_F(FencedTest, ALinkPutInPlaceOfAFolderAfterTheCheckIsJudgedWhereItLeads)
{
    // What a local process could do between a protocol's check and the
    // open: the allowed folder a path names becomes a link to the denied
    // one. The open judges where it lands, not what the path said.
    tree.dir("home/drop");
    const std::string folder = tree.posix("home/drop");
    ASSERT_EQ(0, ::rmdir(folder.c_str()));
    tree.link("area/denied", "home/drop");
    errno = 0;
    const int opened = root.open("drop/f.txt", O_RDONLY, 0, Use::READ);
    EXPECT_LT(opened, 0);
    EXPECT_EQ(EACCES, errno);
    if (opened >= 0) ::close(opened);
    EXPECT_EQ("/area/denied/f.txt", asked.empty() ? std::string() : asked.back());
}

}  // namespace
