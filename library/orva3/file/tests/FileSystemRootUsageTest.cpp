// FileSystemRoot's measures for a session's policy: where a client path
// leads below the root (what folder rules are matched against), what the
// root and an entry hold (what a quota counts), and the folders that hold a
// path (whose homes a rename crosses).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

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

// The place is asked of every transfer and every policy check, and plain
// paths get it the short way: every kind of path, from the root and from
// folders below it (one named in double bytes), in either name encoding,
// has the place the long way gives (written out here), a link its own.
TEST(FileSystemRootUsage, PathBelowRootIsTheSameForEveryKindOfPathInEitherEncoding)
{
    const auto u8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    TempTree tree;
    tree.dir(u8(u8"home/pub/表"));
    tree.link("pub", "home/to_pub");
    tree.link("/", "home/out");
    const std::string longName(200, 'n');
    struct Case {
        const char8_t* from;
        std::string client;
        const char8_t* place;
    };
    const Case cases[] = {
        {u8"/", "a.txt", u8"/a.txt"},
        {u8"/", "/a.txt", u8"/a.txt"},
        {u8"/", "\\a.txt", u8"/a.txt"},
        {u8"/", "pub/x.txt", u8"/pub/x.txt"},
        {u8"/", "pub\\x.txt", u8"/pub/x.txt"},
        {u8"/", "pub//x.txt", u8"/pub/x.txt"},
        {u8"/", "//pub/x.txt", u8"/pub/x.txt"},
        {u8"/", "pub/./x.txt", u8"/pub/x.txt"},
        {u8"/", "pub/../a.txt", u8"/a.txt"},
        {u8"/", "pub/", u8"/pub"},
        {u8"/", "pub/.", u8"/pub"},
        {u8"/", ".", u8"/"},
        {u8"/", "./", u8"/"},
        {u8"/", "/", u8"/"},
        {u8"/", "\\", u8""},
        {u8"/", "..", u8""},
        {u8"/", "/..", u8""},
        {u8"/", "/../home/a.txt", u8"/a.txt"},
        {u8"/", " a.txt ", u8"/a.txt"},
        {u8"/", "a b.txt", u8"/a b.txt"},
        {u8"/", "...", u8"/..."},
        {u8"/", "a.", u8"/a."},
        {u8"/", ".a", u8"/.a"},
        {u8"/", "C:a.txt", u8"/C:a.txt"},
        // A link is placed where it leads; one that leads out names nothing.
        {u8"/", "to_pub/x.txt", u8"/pub/x.txt"},
        {u8"/", "out", u8""},
        {u8"/", "out/etc", u8""},
        {u8"/", u8(u8"pub/表/日本語.txt"), u8"/pub/表/日本語.txt"},
        {u8"/", "", u8""},
        {u8"/", "  ", u8""},
        {u8"/", longName + "/" + longName, u8""},
        {u8"pub", "x.txt", u8"/pub/x.txt"},
        {u8"pub", "sub/x.txt", u8"/pub/sub/x.txt"},
        {u8"pub", "../a.txt", u8"/a.txt"},
        {u8"pub", "../..", u8""},
        {u8"pub", "/a.txt", u8"/a.txt"},
        {u8"pub", ".", u8"/pub"},
        {u8"pub", u8(u8"表"), u8"/pub/表"},
        {u8"pub/表", u8(u8"日本語.txt"), u8"/pub/表/日本語.txt"},
        {u8"pub/表", "x.txt", u8"/pub/表/x.txt"},
        {u8"pub/表", "..", u8"/pub"},
        {u8"pub/表", "/", u8"/"},
    };
    for (const win32::NameEncoding encoding : {win32::NameEncoding::ShiftJis, win32::NameEncoding::Utf8}) {
        const bool utf8 = encoding == win32::NameEncoding::Utf8;
        // The session's own text: Shift_JIS bytes, or UTF-8 as they stand.
        const auto text = [utf8](const std::string& value) {
            std::string out;
            if (utf8) return value;
            EXPECT_TRUE(win32::cp932::fromUtf8(value, out)) << value;
            return out;
        };
        FileSystemRoot session;
        session.setRoot(tree.win("home"));
        session.setNameEncoding(encoding);
        win32::ScopedNameEncoding names(encoding);
        for (const Case& c : cases) {
            const std::string from = u8(c.from);
            ASSERT_TRUE(session.changeDirectory(from == "/" ? from : "/" + text(from))) << from;
            // Asked twice: what the short way keeps from one question to the
            // next changes no answer.
            for (int time = 0; time < 2; ++time) {
                EXPECT_EQ(u8(c.place), session.pathBelowRoot(text(c.client)))
                    << "[" << c.client << "] from " << from << (utf8 ? " in UTF-8" : " in Shift_JIS");
            }
        }
    }

    // The drive's root as the root: places are the disk's whole paths.
    FileSystemRoot whole;
    whole.setRoot("C:\\");
    EXPECT_EQ(tree.posix("home/a.txt"), whole.pathBelowRoot(tree.posix("home/a.txt")));
    ASSERT_TRUE(whole.changeDirectory(tree.posix("home")));
    EXPECT_EQ(tree.posix("home/pub/x.txt"), whole.pathBelowRoot("pub/x.txt"));
    EXPECT_EQ("/", whole.pathBelowRoot("/"));
}

// A transfer's event asks the place of its path, then the Linux path of
// the file it used: the latter is answered from the former when they are
// the same real path, and must read exactly as the conversion reads, for a
// real path just placed or any other, in either encoding, under a folder
// root or the drive's root.
TEST(FileSystemRootUsage, LinuxPathOfARealPathIsItsConversionWhetherJustPlacedOrNot)
{
    const auto u8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    TempTree tree;
    tree.dir(u8(u8"home/pub/表"));
    const std::string clients[] = {"a.txt", "/pub/x.txt", "pub/../b.txt", "/", ".", u8(u8"pub/表/日本語.txt"),
                                   "../../out", "pub/"};
    for (const win32::NameEncoding encoding : {win32::NameEncoding::ShiftJis, win32::NameEncoding::Utf8}) {
        const bool utf8 = encoding == win32::NameEncoding::Utf8;
        for (const std::string& root : {tree.win("home"), std::string("C:\\")}) {
            FileSystemRoot session;
            session.setRoot(root);
            session.setNameEncoding(encoding);
            win32::ScopedNameEncoding names(encoding);
            const auto converted = [](const std::string& real) {
                std::string linux;
                return win32::toLinuxPath(real, linux) ? linux : std::string();
            };
            std::string other = session.joinedPath("other.txt");
            for (std::string client : clients) {
                if (!utf8) {
                    std::string sjis;
                    ASSERT_TRUE(win32::cp932::fromUtf8(client, sjis)) << client;
                    client = sjis;
                }
                if (root == "C:\\" && client.front() == '/') client = tree.posix("home") + client;
                const std::string place = session.pathBelowRoot(client);
                const std::string real = session.joinedPath(client);
                const std::string where = "[" + client + "] under " + root + (utf8 ? " in UTF-8" : " in Shift_JIS");
                EXPECT_EQ(converted(real), session.linuxPathOf(real)) << where;
                EXPECT_EQ(converted(other), session.linuxPathOf(other)) << where;
                if (!place.empty()) {
                    EXPECT_EQ(root == "C:\\" ? place : tree.posix("home") + (place == "/" ? "" : place),
                              session.linuxPathOf(real))
                        << where;
                }
                other = real;
            }
            EXPECT_EQ(converted(""), session.linuxPathOf("")) << root;
        }
    }
}

TEST(FileSystemRootUsage, MeasureRootCountsTheRegularFilesBelowItAndNoFolderOrLinkTarget)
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
    EXPECT_EQ(3, files) << "the three files; the folders a and a/b are walked, not counted";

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
    EXPECT_EQ(2, files) << "the two files below a, not a or b";
    ASSERT_TRUE(session.measureEntry("/a/top.txt", bytes, files));
    EXPECT_EQ(2, bytes);
    EXPECT_EQ(1, files);
    ASSERT_TRUE(session.measureEntry("/link", bytes, files));
    EXPECT_EQ(0, files) << "a link counts as nothing";
    EXPECT_FALSE(session.measureEntry("/missing", bytes, files));
}
