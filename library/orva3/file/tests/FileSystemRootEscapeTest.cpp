// No client path leaves the session's root: many client paths built from the
// fragments an attacker would use are resolved and then used to create, write,
// change into and rename, and the disk outside the root is compared before
// and after.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <win32/file.h>
#include <win32/names.h>
#include <win32/path.h>

#include "TempTree.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/File.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::define::DefineFile;
using orva3::file::File;
using orva3::file::FileSystemRoot;
using orva3::file::testing::TempTree;

namespace {

// Every entry below the folder except those inside the root, with links
// listed as links.
std::set<std::string> outsideOf(const TempTree& tree, const std::string& rootPosix)
{
    std::set<std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(tree.posix());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (path == rootPosix || path.rfind(rootPosix + "/", 0) == 0) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        entries.insert(path + (it->is_symlink() ? " (link)" : ""));
    }
    return entries;
}

// Where the resolved path leads on disk, links followed as far as they exist.
bool leadsInside(const std::string& real, const std::string& rootPosix)
{
    std::string posix;
    if (!win32::toLinuxPath(real, posix)) return false;
    const std::string place = std::filesystem::weakly_canonical(posix).string();
    const std::string base = std::filesystem::canonical(rootPosix).string();
    return place == base || place.rfind(base + "/", 0) == 0;
}

// Builds client paths from the fragments and the names' encoding of a
// session, and checks that none reaches outside.
void checkNoEscape(win32::NameEncoding encoding, const std::vector<std::string>& extraFragments)
{
    TempTree tree;
    tree.dir("ftp/user/pub");
    tree.dir("ftp/user2");
    tree.file("ftp/secret.txt", "S");
    tree.file("ftp/user2/secret.txt", "S");
    const std::string hyo = reinterpret_cast<const char*>(u8"表");
    tree.dir("ftp/user/" + hyo);
    tree.link(tree.posix("ftp"), "ftp/user/up");
    tree.link(tree.posix("ftp/user2"), "ftp/user/pub/side");
    tree.link(tree.posix("ftp/secret.txt"), "ftp/user/s.txt");
    tree.link(tree.posix("ftp/user2/planted.txt"), "ftp/user/dangling");
    tree.link("../..", "ftp/user/pub/relative");
    const std::string rootPosix = tree.posix("ftp/user");
    const std::set<std::string> before = outsideOf(tree, rootPosix);

    FileSystemRoot session;
    session.setRoot(tree.win("ftp/user"));
    session.setNameEncoding(encoding);
    win32::ScopedNameEncoding names(encoding);

    std::vector<std::string> fragments = {
        "..", ".", "", "pub", "up", "side", "relative", "s.txt", "dangling", "user", "user2",
        "ftp", "secret.txt", "C:", "D:", "...", " ", "表", "表..", "\x95", "user\x95",
        "\\\\host", "tmp",
    };
    fragments.insert(fragments.end(), extraFragments.begin(), extraFragments.end());
    const std::vector<std::string> separators = {"/", "\\", "//", "\\/"};
    // A fixed sequence, so a failure names the same paths on every run.
    std::uint32_t state = 12345u;
    auto next = [&state](std::uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };

    int accepted = 0;
    for (int i = 0; i < 2500; ++i) {
        std::string client;
        if (next(3) == 0) client += separators[next(separators.size())];
        const std::uint32_t count = 1 + next(6);
        for (std::uint32_t k = 0; k < count; ++k) {
            if (k > 0) client += separators[next(separators.size())];
            client += fragments[next(fragments.size())];
        }
        if (i % 500 == 0) session.changeDirectory("/");

        const std::string real = session.getRealPath(client);
        if (!real.empty()) {
            ++accepted;
            EXPECT_TRUE(leadsInside(real, rootPosix)) << "[" << client << "] -> " << real;
        }
        // Use it as the commands do.
        session.makeDirectory(client + "/made");
        File file;
        file.open(session.getRealPath(client + "/w.txt"), DefineFile::MODE_WRITE, 0,
                  FILE_ATTRIBUTE_NORMAL, nullptr, nullptr);
        file.open(session.getRealPath(client), DefineFile::MODE_APPEND, 0, FILE_ATTRIBUTE_NORMAL,
                  nullptr, nullptr);
        session.rename(client, "/pub/renamed" + std::to_string(i));
        session.rename("/pub/renamed" + std::to_string(i), client);
        if (session.changeDirectory(client)) {
            const std::string shown = session.getCurrentDirectory();
            EXPECT_EQ('/', shown.front()) << client;
            EXPECT_EQ(std::string::npos, shown.find("orva3-file-")) << client;
        }
        session.removeDirectory(client + "/made");
    }
    EXPECT_GT(accepted, 100);
    EXPECT_EQ(before, outsideOf(tree, rootPosix));
    EXPECT_EQ("S", tree.read("ftp/secret.txt"));
    EXPECT_EQ("S", tree.read("ftp/user2/secret.txt"));
}

}  // namespace

TEST(FileSystemRootEscape, NoClientPathReachesOutsideTheRoot)
{
    checkNoEscape(win32::NameEncoding::ShiftJis, {});
}

// The same walls for a UTF-8 session, with what a UTF-8 client could try
// besides: overlong forms of "." and "/", a 0x5C byte behind a would-be
// lead byte, NUL, broken sequences, and real UTF-8 names (表 exists below
// the root).
TEST(FileSystemRootEscape, NoUtf8ClientPathReachesOutsideTheRoot)
{
    const auto u8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    checkNoEscape(win32::NameEncoding::Utf8,
                  {u8(u8"表"), u8(u8"表") + "..", u8(u8"😀"), u8(u8"café"), "\xC0\xAE\xC0\xAE", "\xC0\xAF",
                   "..\xC0\xAF..", "\xE0\x80\xAE\xE0\x80\xAE", "\x95\x5C", "\x95\x5C..", "\x81\x5C",
                   std::string("..\0/..", 6), std::string("a\0", 2), "\xE6\x97", "\xED\xA0\x80"});
}
