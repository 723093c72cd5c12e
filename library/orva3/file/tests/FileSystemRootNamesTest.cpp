// A session's file system in UTF-8: the root kept in the session's encoding,
// names that Shift_JIS cannot hold usable, the current directory carried
// across a change of encoding, and new names checked before anything is
// made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <win32/codepage.h>
#include <win32/names.h>

#include "TempTree.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::file::FileSystemRoot;
using orva3::file::testing::TempTree;

namespace {

// The bytes are taken over unchanged; only the character type differs.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// For text that has a Shift_JIS form. A failed conversion marks the test as failed but doesn't
// stop it, and out is returned as it then stands.
std::string sjis(const char8_t* text)
{
    std::string out;
    EXPECT_TRUE(win32::cp932::fromUtf8(u8(text), out));
    return out;
}

// Leaves out the two dots and sorts by bytes, so the result can be compared with a list sorted the
// same way.
std::vector<std::string> namesIn(FileSystemRoot& session, const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : session.getDirectory(path, 2)) {
        if (entry.getFileName() != "." && entry.getFileName() != "..") names.push_back(entry.getFileName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileSystemRootNames, Utf8SessionUsesEveryNameOnDisk)
{
    TempTree tree;
    // A root whose own name needs Shift_JIS's double bytes (表 ends in 0x5C).
    tree.dir(u8(u8"ftp/表"));
    // This name has no Shift_JIS form, so only a UTF-8 session can name it.
    tree.file(u8(u8"ftp/表/😀.txt"), "smile");
    tree.file(u8(u8"ftp/表/日本語.txt"), "nihongo");
    // The folder is 表 again, spelled as its UTF-8 bytes. A lone 0x85 is not valid UTF-8, which
    // makes this the malformed name tested below.
    tree.file("ftp/\xE8\xA1\xA8/caf\x85.txt", "latin1");

    FileSystemRoot session;
    // The root is given in Shift_JIS before the session is switched to UTF-8, so the switch has to
    // carry the root over as well.
    session.setRoot(tree.win("ftp") + "\\" + sjis(u8"表"));  // system text, as the settings hold it
    session.setNameEncoding(win32::NameEncoding::Utf8);
    win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);

    std::vector<std::string> expected = {"caf\x85.txt", u8(u8"日本語.txt"), u8(u8"😀.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(session, "/"), expected);
    const std::string uber = u8(u8"über");
    const std::string hyo = u8(u8"表");
    const std::string smile = u8(u8"😀");
    const std::string nihongo = u8(u8"日本語.txt");
    EXPECT_TRUE(session.makeDirectory("/" + uber));
    EXPECT_TRUE(tree.exists("ftp/" + hyo + "/" + uber));
    EXPECT_TRUE(session.changeDirectory(uber));
    EXPECT_EQ(session.getCurrentDirectory(), "/" + uber);
    // The session now stands in /über, so "../" leads to the root and the new name, being
    // relative, lands in /über. This moves the file as well as renaming it.
    EXPECT_EQ(session.rename("../" + smile + ".txt", smile + "2.txt"), 1);
    EXPECT_EQ(tree.read("ftp/" + hyo + "/" + uber + "/" + smile + "2.txt"), "smile");
    // The malformed name is listed but no client path names it.
    EXPECT_EQ(session.getRealPath("/caf\x85.txt"), "");
    EXPECT_TRUE(session.deleteFile("/" + nihongo));
    EXPECT_FALSE(tree.exists("ftp/" + hyo + "/" + nihongo));
}

TEST(FileSystemRootNames, TheCurrentDirectoryFollowsAChangeOfEncoding)
{
    TempTree tree;
    tree.dir(u8(u8"ftp/日本"));
    tree.dir(u8(u8"ftp/😀"));
    FileSystemRoot session;
    session.setRoot(tree.win("ftp"));

    const std::string nihonSjis = sjis(u8"日本");
    const std::string nihon = u8(u8"日本");
    const std::string smile = u8(u8"😀");
    // No encoding has been set on this session yet, and the Shift_JIS form of the name is
    // accepted.
    ASSERT_TRUE(session.changeDirectory(nihonSjis));
    {
        win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
        session.setNameEncoding(win32::NameEncoding::Utf8);
        // Still the same folder, now shown in UTF-8 bytes.
        EXPECT_EQ(session.getCurrentDirectory(), "/" + nihon);
        ASSERT_TRUE(session.changeDirectory("/" + smile));
    }
    // 😀 has no Shift_JIS form: back at the root.
    session.setNameEncoding(win32::NameEncoding::ShiftJis);
    EXPECT_EQ(session.getCurrentDirectory(), "/");
    // After falling back to the root the session still works, and Shift_JIS names are accepted
    // again.
    EXPECT_TRUE(session.changeDirectory(nihonSjis));
    EXPECT_EQ(session.getCurrentDirectory(), "/" + nihonSjis);
}

TEST(FileSystemRootNames, NewNamesAreCheckedInTheSessionsEncoding)
{
    // No root is set: the check looks at the name and the encoding alone.
    FileSystemRoot session;
    const std::string longest(255, 'a');
    // The length limit holds for each part of a path, not for the whole: "d/" and 255 letters make
    // 257 bytes and pass, while a first part of 256 fails. The name with a NUL needs its explicit
    // length, or it would end at "a". In Shift_JIS, 0x85 opens a two-byte character; 0x30 can't be
    // its second byte, and alone it is cut short.
    const struct {
        win32::NameEncoding encoding;
        std::string name;
        FileSystemRoot::NameProblem problem;
    } cases[] = {
        {win32::NameEncoding::Utf8, u8(u8"😀.txt"), FileSystemRoot::NAME_STORABLE},
        {win32::NameEncoding::Utf8, u8(u8"dir/café_über.txt"), FileSystemRoot::NAME_STORABLE},
        {win32::NameEncoding::Utf8, "caf\xE9.txt", FileSystemRoot::NAME_NOT_IN_ENCODING},
        {win32::NameEncoding::Utf8, "\xC0\xAE\xC0\xAE", FileSystemRoot::NAME_NOT_IN_ENCODING},
        {win32::NameEncoding::Utf8, std::string("a\0b", 3), FileSystemRoot::NAME_NOT_IN_ENCODING},
        {win32::NameEncoding::Utf8, "d/" + longest, FileSystemRoot::NAME_STORABLE},
        {win32::NameEncoding::Utf8, longest + "a/x", FileSystemRoot::NAME_TOO_LONG},
        {win32::NameEncoding::ShiftJis, sjis(u8"日本語ファイル.txt"), FileSystemRoot::NAME_STORABLE},
        {win32::NameEncoding::ShiftJis, "\x85\x30.txt", FileSystemRoot::NAME_NOT_IN_ENCODING},
        {win32::NameEncoding::ShiftJis, "\x85", FileSystemRoot::NAME_NOT_IN_ENCODING},
    };
    for (const auto& c : cases) {
        // One session serves all the cases, so each sets its encoding first.
        session.setNameEncoding(c.encoding);
        EXPECT_EQ(session.checkNewName(c.name), c.problem) << c.name;
    }
    // Shift_JIS names are measured on disk, as UTF-8: 85 kanji of 3 bytes
    // each fit in 255 bytes, 86 do not.
    session.setNameEncoding(win32::NameEncoding::ShiftJis);
    std::string kanji85;
    std::string kanji86;
    for (int i = 0; i < 85; ++i) kanji85 += sjis(u8"日");
    kanji86 = kanji85 + sjis(u8"日");
    EXPECT_EQ(session.checkNewName(kanji85), FileSystemRoot::NAME_STORABLE);
    // 86 times 3 is 258 bytes on disk. In Shift_JIS the same name is only 172 bytes, so measuring
    // the session's own bytes would let it through.
    EXPECT_EQ(session.checkNewName(kanji86), FileSystemRoot::NAME_TOO_LONG);
}
