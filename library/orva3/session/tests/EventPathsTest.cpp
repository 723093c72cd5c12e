// EventPaths: an event's places as the session's storage gives them, the
// same for every protocol: a local home's acts name the file's Linux path
// (a name below the home as the disk spells it, UTF-8), a path that climbs
// out names nothing, and a rename names its target's place.
#include "orva3/session/EventPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "../../file/tests/TempTree.h"
#include "orva3/storage/LocalStorage.h"

using orva3::file::testing::TempTree;
using orva3::session::Event;
namespace EventPaths = orva3::session::EventPaths;

TEST(EventPathsTest, ALocalHomesActsNameTheFilesLinuxPath)
{
    TempTree tree;
    tree.dir("ftp/home/in");
    orva3::storage::LocalStorage storage(tree.win("ftp/home"));
    const std::string home = tree.posix("ftp/home");
    const struct {
        std::string path;
        std::string place;
        std::string disk;
    } cases[] = {
        {"/in/a.txt", "/in/a.txt", home + "/in/a.txt"},
        {"in/./b.txt", "/in/b.txt", home + "/in/b.txt"},
        {"/in/\xe6\x97\xa5\xe6\x9c\xac.txt", "/in/\xe6\x97\xa5\xe6\x9c\xac.txt",
         home + "/in/\xe6\x97\xa5\xe6\x9c\xac.txt"},
        {"/", "/", home},
        {"/../outside.txt", "", ""},
    };
    for (const auto& c : cases) {
        Event event;
        EventPaths::place(event, storage, c.path);
        EXPECT_EQ(c.place, event.path) << c.path;
        EXPECT_EQ(c.disk, event.diskPath) << c.path;
        EXPECT_EQ("", event.target) << c.path;
    }

    Event renamed;
    const std::string target = "/in/c.txt";
    EventPaths::place(renamed, storage, "/in/a.txt", &target);
    EXPECT_EQ("/in/c.txt", renamed.target);
    EXPECT_EQ(home + "/in/a.txt", renamed.diskPath) << "a rename's disk path is its old name's";

    // An open file's location, as a transfer's end names it.
    EXPECT_EQ(home + "/in/a.txt", EventPaths::diskPathOf(&storage, storage.location("/in/a.txt")));
    EXPECT_EQ("", EventPaths::diskPathOf(nullptr, storage.location("/in/a.txt")));
    EXPECT_EQ("", EventPaths::diskPathOf(&storage, ""));
}
