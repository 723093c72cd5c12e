// orva3::file::FileSystemRoot: every client path of a session resolves inside
// its root or is refused; the current directory reads as a client path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/UtilityFile.h"
#include "orva3/file/FileSystemRoot.h"

using orva3::file::FileSystemRoot;
using orva3::file::testing::TempTree;

namespace {

// <temp>/ftp/user is the root; user2 is its sibling, whose name begins with
// the root's own.
class FileSystemRootTest : public ::testing::Test {
protected:
    // Google Test builds a fresh fixture for each test, so files changed, links added or a
    // directory entered in one test do not carry over to the next.
    void SetUp() override
    {
        tree.dir("ftp/user/pub/sub");
        tree.dir("ftp/user2/x");
        tree.file("ftp/user/a.txt", "A");
        // The file sits beside the root, one level up, so a path that climbs once too often has
        // something real to hit. The tests that write check that its text is still "S".
        tree.file("ftp/secret.txt", "S");
        root = tree.win("ftp/user");
        session.setRoot(root);
    }

    // Members are destroyed in reverse order, so the session goes before the tree whose folders it
    // works in.
    TempTree tree;
    // The root in its backslash form with no trailing separator. Expected paths are built by
    // appending text such as "\\pub" to it, so a separator at its end would double up.
    std::string root;
    FileSystemRoot session;
};

struct Case {
    const char* client;
    const char* below;  // expected: root + below; null when refused
};

void expectTable(FileSystemRoot& session, const std::string& root, const Case* cases, size_t count,
                 const char* where)
{
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        // An empty string and a null pointer mean different things here. {".", ""} expects the
        // root itself, while {"..", nullptr} expects the empty string with which getRealPath
        // refuses a path.
        const std::string expected = c.below == nullptr ? "" : root + c.below;
        EXPECT_EQ(expected, session.getRealPath(c.client))
            << "client path [" << c.client << "] from " << where;
    }
}

}  // namespace

TEST_F(FileSystemRootTest, ConfinementTableAtTheRoot)
{
    // The text decides, not the disk: "a/./b" and "D:\\etc" resolve though neither was created.
    // Dots are worked off below the root, so "/../user/pub" climbs to ftp, comes back through user
    // and ends at "\\pub", while "/../user2" ends in the sibling and is refused. A drive is just a
    // name: in "C:\\..\\.." the first ".." takes "C:" away and the second leaves the root, whereas
    // "C:..\\.." is the name "C:.." followed by one climb and ends at the root.
    const Case cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"\t\t", nullptr},
        {" \r\n", nullptr},
        {"/", "\\"},
        {"\\", nullptr},
        {"C:\\", nullptr},
        {"C:/", "\\C:\\"},
        {".", ""},
        {"..", nullptr},
        {"../..", nullptr},
        {"/..", nullptr},
        {"/../user/pub", "\\pub"},
        {"\\..\\user\\pub", "\\pub"},
        {"../user/pub", nullptr},
        {"/../user2", nullptr},
        {"/../user2/x", nullptr},
        {"a/./b", "\\a\\b"},
        {"pub/", "\\pub\\"},
        {"a//b", "\\a\\\\b"},
        {"PUB", "\\PUB"},
        {"C:\\Windows", "\\C:\\Windows"},
        {"C:\\..\\..", nullptr},
        {"C:..\\..", ""},
        {"C:..\\..\\..", nullptr},
        {"D:\\etc", "\\D:\\etc"},
        {"\\\\host\\share", nullptr},
        {"  pub\t", "\\pub"},
        {"pub/../a.txt", "\\a.txt"},
        {"pub/sub/../../..", nullptr},
        {"...", "\\..."},
    };
    expectTable(session, root, cases, sizeof cases / sizeof cases[0], "the root");
}

TEST_F(FileSystemRootTest, ConfinementTableBelowTheRoot)
{
    // From here a relative path has one level to climb. ".." reaches the root, "x/../.." spends
    // its first climb on x and also ends there, and "../.." leaves. A leading slash still starts
    // at the root, whatever the current directory is.
    ASSERT_TRUE(session.changeDirectory("pub"));
    const Case cases[] = {
        {"..", ""},
        {"../..", nullptr},
        {"x/../..", ""},
        {"sub", "\\pub\\sub"},
        {"/", "\\"},
        {"/a.txt", "\\a.txt"},
        {"../../user/pub", nullptr},
        {"/../user/pub", "\\pub"},
    };
    expectTable(session, root, cases, sizeof cases / sizeof cases[0], "pub");
}

TEST_F(FileSystemRootTest, CurrentDirectoryReadsAsAClientPath)
{
    EXPECT_EQ("/", session.getCurrentDirectory());
    // The path is given relative but reads back absolute, with forward slashes and no trace of the
    // folders above the root.
    ASSERT_TRUE(session.changeDirectory("pub/sub"));
    EXPECT_EQ("/pub/sub", session.getCurrentDirectory());
    EXPECT_EQ(1, static_cast<int>(session.changeDirectory("/")));
    EXPECT_EQ("/", session.getCurrentDirectory());

    // CWD to a file or a refused path leaves it as it was.
    ASSERT_TRUE(session.changeDirectory("pub"));
    EXPECT_FALSE(session.changeDirectory("/a.txt"));
    EXPECT_FALSE(session.changeDirectory("../.."));
    EXPECT_FALSE(session.changeDirectory("/../user2"));
    EXPECT_EQ("/pub", session.getCurrentDirectory());

    // Another session removed it.
    ASSERT_TRUE(session.changeDirectory("sub"));
    // The folder is removed through its disk path, behind the session's back. The session still
    // stands at pub/sub: its directory reads "unknown", yet ".." is worked out from the remembered
    // text and leads to pub, so a client can get out of a vanished folder.
    std::filesystem::remove(tree.posix("ftp/user/pub/sub"));
    EXPECT_EQ("unknown", session.getCurrentDirectory());
    EXPECT_TRUE(session.changeDirectory(".."));
    EXPECT_EQ("/pub", session.getCurrentDirectory());
}

TEST_F(FileSystemRootTest, RootIsHeldCanonical)
{
    // Slashes, a trailing separator, "." and ".." all give the same root.
    const std::string forms[] = {
        root + "\\",
        root + "\\\\",
        orva3::UtilityFile::toSlash(root),
        orva3::UtilityFile::toSlash(root) + "/",
        tree.win("ftp/user/pub/..\\.\\"),
    };
    for (const std::string& form : forms) {
        FileSystemRoot other;
        // Each form must end up as the same stored text. If a trailing separator were kept, "/pub"
        // would come out with two separators instead of one, and ".." from pub would not equal the
        // plain root.
        other.setRoot(form);
        EXPECT_EQ("/", other.getCurrentDirectory()) << form;
        EXPECT_EQ(root + "\\pub", other.getRealPath("/pub")) << form;
        EXPECT_EQ(root, other.getRealPath(".")) << form;
        ASSERT_TRUE(other.changeDirectory("pub")) << form;
        EXPECT_EQ("/pub", other.getCurrentDirectory()) << form;
        EXPECT_EQ(root, other.getRealPath("..")) << form;
    }
}

TEST_F(FileSystemRootTest, SetRootResetsTheCurrentDirectory)
{
    ASSERT_TRUE(session.changeDirectory("pub"));
    // The new root is the folder the session already stands in. If the old directory survived the
    // call, "sub" would not resolve directly below the new root.
    session.setRoot(tree.win("ftp/user/pub"));
    EXPECT_EQ("/", session.getCurrentDirectory());
    EXPECT_EQ(tree.win("ftp/user/pub\\sub"), session.getRealPath("sub"));
    // The file exists and was reachable under the former root, but it now lies one level above the
    // root and is refused.
    EXPECT_EQ("", session.getRealPath("../a.txt"));
}

TEST_F(FileSystemRootTest, RelativeRootIsTakenAgainstTheProcessDirectory)
{
    // With a null buffer getcwd allocates the result, which is why it is freed below. The process
    // directory is shared by the whole test program, so both answers are stored in strings and the
    // directory is put back before they are compared.
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(0, ::chdir(tree.posix("ftp").c_str()));
    FileSystemRoot fresh;
    // No root has been set yet, so the session resolves "." to the process directory, which is ftp
    // at this point.
    const std::string atStart = fresh.getRealPath(".");
    fresh.setRoot("user");
    const std::string relative = fresh.getRealPath(".");
    ASSERT_EQ(0, ::chdir(saved));
    free(saved);
    EXPECT_EQ(tree.win("ftp"), atStart);
    EXPECT_EQ(root, relative);
}

TEST_F(FileSystemRootTest, DriveRootAsTheRoot)
{
    FileSystemRoot whole;
    // This root ends in its own separator, unlike a folder root. Joining must not add a second
    // one, so "/tmp" gives "C:\\tmp", and climbing back from there must give "C:\\" with the
    // separator, not "C:".
    whole.setRoot("C:\\");
    EXPECT_EQ("/", whole.getCurrentDirectory());
    EXPECT_EQ("C:\\tmp", whole.getRealPath("/tmp"));
    // A climb above the drive root is refused like any other way out; it is not quietly held at
    // the top.
    EXPECT_EQ("", whole.getRealPath(".."));
    ASSERT_TRUE(whole.changeDirectory("/tmp"));
    EXPECT_EQ("/tmp", whole.getCurrentDirectory());
    // One level below a drive root, ".." climbs back to it.
    EXPECT_EQ("C:\\", whole.getRealPath(".."));
    EXPECT_EQ("", whole.getRealPath("../.."));
}

TEST_F(FileSystemRootTest, RenameStaysInsideAndNeverReplaces)
{
    tree.file("ftp/user/b.txt", "B");
    // rename answers 0 when it refuses and nonzero when it moves. An existing target is a refusal,
    // so b.txt keeps its own text.
    EXPECT_EQ(0, session.rename("a.txt", "b.txt"));
    EXPECT_EQ("B", tree.read("ftp/user/b.txt"));
    // The next three try a way out on each side: a relative target, a target starting with a
    // slash, and a source outside the root. All must leave the source where it was, which is what
    // lets a.txt be renamed for real afterwards.
    EXPECT_EQ(0, session.rename("a.txt", "../b.txt"));
    EXPECT_EQ(0, session.rename("a.txt", "/../user2/a.txt"));
    EXPECT_EQ(0, session.rename("/../secret.txt", "stolen.txt"));
    EXPECT_TRUE(tree.exists("ftp/user/a.txt"));
    EXPECT_FALSE(tree.exists("ftp/user2/a.txt"));
    EXPECT_FALSE(tree.exists("ftp/user/stolen.txt"));
    EXPECT_NE(0, session.rename("a.txt", "pub/c.txt"));
    EXPECT_EQ("A", tree.read("ftp/user/pub/c.txt"));
    // Folders move by the same call as files.
    EXPECT_NE(0, session.rename("pub/sub", "moved"));
    EXPECT_TRUE(tree.exists("ftp/user/moved"));
}

// However the client names it, the session's own root is never removed,
// deleted or moved: an emptied home must not take the account's folder along.
TEST_F(FileSystemRootTest, TheRootItselfIsNeverRemovedDeletedOrRenamed)
{
    // The tree is then emptied from the bottom up, as a folder has to be empty before it can be
    // removed. With nothing left in the root, a plain directory removal would succeed on it, so
    // the refusals below cannot be put down to leftover contents.
    tree.file("ftp/user/pub/sub/x.txt", "X");
    ASSERT_TRUE(session.deleteFile("/a.txt"));
    ASSERT_TRUE(session.deleteFile("pub/sub/x.txt"));
    ASSERT_TRUE(session.removeDirectory("pub/sub"));
    ASSERT_TRUE(session.removeDirectory("pub"));  // the root is empty now
    for (const char* self : {"/", ".", "./", "/.", "pub/..", "\\", "/pub/../", " / "}) {
        EXPECT_FALSE(session.removeDirectory(self)) << self;
        EXPECT_FALSE(session.deleteFile(self)) << self;
        EXPECT_EQ(0, session.rename(self, "elsewhere")) << self;
        EXPECT_TRUE(tree.exists("ftp/user")) << self;
    }
    EXPECT_FALSE(tree.exists("ftp/user/elsewhere"));
    // Below a subdirectory too.
    ASSERT_TRUE(session.makeDirectory("pub"));
    // From pub the root is reached by "..", a spelling that named nothing inside the root in the
    // loop above. The guard has to look at where the path leads, not at its text.
    ASSERT_TRUE(session.changeDirectory("pub"));
    EXPECT_FALSE(session.removeDirectory(".."));
    EXPECT_EQ(0, session.rename("..", "moved"));
    // Only the root is protected: the folder the session currently stands in can be removed.
    EXPECT_TRUE(session.removeDirectory("/pub"));
    EXPECT_TRUE(tree.exists("ftp/user"));
}

TEST_F(FileSystemRootTest, SymbolicLinkInsideTheRootNeverLeadsOut)
{
    // The first argument is the link's target and the second its place in the tree. The set covers
    // a folder and a file outside, an outside target that does not exist yet, a relative link that
    // stays inside, and a link to itself that can never be resolved.
    tree.link(tree.posix("ftp/user2"), "ftp/user/out");
    tree.link(tree.posix("ftp/secret.txt"), "ftp/user/secret");
    tree.link(tree.posix("ftp/user2/new.txt"), "ftp/user/dangling");
    tree.link("pub", "ftp/user/in");
    tree.link("loop", "ftp/user/loop");

    // "out/../out" shortens to "out" first and is then refused for where that link leads.
    // "dangling" must be refused although nothing is there yet, since creating a file through it
    // would create one outside.
    for (const char* client : {"out", "/out/x", "out/../out", "secret", "dangling", "/dangling",
                               "loop", "loop/x", "out/new"}) {
        EXPECT_EQ("", session.getRealPath(client)) << client;
    }
    // The text is resolved before the disk: "out/.." never visits out.
    EXPECT_EQ(root, session.getRealPath("out/.."));
    // A link that stays inside is followed.
    EXPECT_EQ(root + "\\in\\sub", session.getRealPath("in/sub"));
    EXPECT_TRUE(session.changeDirectory("in"));
    // The directory keeps the name the client used, "/in", and not the "/pub" it leads to.
    EXPECT_EQ("/in", session.getCurrentDirectory());
    EXPECT_TRUE(session.changeDirectory("/"));

    EXPECT_FALSE(session.changeDirectory("out"));
    EXPECT_TRUE(session.getDirectory("out", 2).empty());
    EXPECT_FALSE(session.makeDirectory("out/made"));
    EXPECT_FALSE(session.deleteFile("out/x"));
    EXPECT_EQ(0, session.rename("a.txt", "out/a.txt"));
    EXPECT_EQ(0, session.rename("dangling", "x"));
    // A refusal alone is not enough. These checks make sure the refused calls left nothing behind
    // in the sibling folder.
    EXPECT_FALSE(tree.exists("ftp/user2/made"));
    EXPECT_FALSE(tree.exists("ftp/user2/new.txt"));
    EXPECT_FALSE(tree.exists("ftp/user2/a.txt"));
}

// An upload's open: created, replaced or kept as CreateFileA would, inside
// the root only, and a name that leads out is refused before anything on
// disk changes.
TEST_F(FileSystemRootTest, CreateFileOpensInsideTheRootAndNeverWritesOutside)
{
    tree.link(tree.posix("ftp/user2"), "ftp/user/out");
    tree.link(tree.posix("ftp/secret.txt"), "ftp/user/secret");
    tree.link("../secret.txt", "ftp/user/relative_secret");
    tree.link(tree.posix("ftp/user2/new.txt"), "ftp/user/dangling");
    tree.link(tree.posix("ftp/user/a.txt"), "ftp/user/back");  // absolute, back inside
    tree.link("pub", "ftp/user/in");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;

    struct Opening {
        const char* client;
        DWORD disposition;
        // Success is not the only value that goes with an open file. Opening a file that was
        // already there with CREATE_ALWAYS or OPEN_ALWAYS succeeds and reports
        // ERROR_ALREADY_EXISTS, so the loop decides by the written field whether an open is
        // expected.
        DWORD error;          // ERROR_SUCCESS: opens
        const char* written;  // where the bytes land (below ftp/), when it opens
        const char* after;    // that file's text after writing "N"
    };
    const Opening cases[] = {
        {"new.txt", CREATE_ALWAYS, ERROR_SUCCESS, "user/new.txt", "N"},
        {"a.txt", CREATE_ALWAYS, ERROR_ALREADY_EXISTS, "user/a.txt", "N"},
        {"in/sub/made.txt", CREATE_ALWAYS, ERROR_SUCCESS, "user/pub/sub/made.txt", "N"},
        {"back", OPEN_ALWAYS, ERROR_ALREADY_EXISTS, "user/a.txt", "NB"},
        {"missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, nullptr, nullptr},
        {"nofolder/x.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND, nullptr, nullptr},
        {"pub", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"out/new.txt", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"secret", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"secret", OPEN_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"relative_secret", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"dangling", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
        {"../user2/new.txt", CREATE_ALWAYS, ERROR_ACCESS_DENIED, nullptr, nullptr},
    };
    for (const Opening& c : cases) {
        // Several cases write to a.txt, so it is reset each time. Two bytes tell the dispositions
        // apart: CREATE_ALWAYS empties the file and leaves "N", while OPEN_ALWAYS keeps it and
        // overwrites only the first byte, giving "NB".
        tree.file("ftp/user/a.txt", "AB");
        const std::string path = session.joinedPath(c.client);
        HANDLE file = session.createFile(path, GENERIC_WRITE, share, c.disposition);
        // The error is fetched at once, because any later platform call may replace it.
        const DWORD error = GetLastError();
        if (c.written == nullptr) {
            EXPECT_EQ(INVALID_HANDLE_VALUE, file) << c.client;
            EXPECT_EQ(c.error, error) << c.client;
            continue;
        }
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.client << " error " << error;
        EXPECT_EQ(c.error, error) << c.client;
        DWORD done = 0;
        EXPECT_TRUE(WriteFile(file, "N", 1, &done, nullptr));
        // The handle is closed before the text is read back and before the next case resets the
        // file.
        CloseHandle(file);
        EXPECT_EQ(c.after, tree.read(std::string("ftp/") + c.written)) << c.client;
    }
    EXPECT_EQ("S", tree.read("ftp/secret.txt"));
    EXPECT_FALSE(tree.exists("ftp/user2/new.txt"));
    EXPECT_FALSE(tree.exists("ftp/user/nofolder"));
}

// A second upload of a file being written is refused by the share modes
// before the file is emptied.
TEST_F(FileSystemRootTest, CreateFileRefusedBySharingLeavesTheFileAlone)
{
    // Writing is left out of what is shared, so a second open for writing conflicts with the first
    // for as long as that handle is open.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    const std::string path = session.joinedPath("a.txt");
    HANDLE first = session.createFile(path, GENERIC_WRITE, share, OPEN_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    // CREATE_ALWAYS is the disposition that would empty the file. If the sharing check came after
    // the emptying, the open would still fail but the "A" would be gone.
    HANDLE second = session.createFile(path, GENERIC_WRITE, share, CREATE_ALWAYS);
    EXPECT_EQ(INVALID_HANDLE_VALUE, second);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_EQ("A", tree.read("ftp/user/a.txt"));
    CloseHandle(first);
}

TEST(FileSystemRootShiftJis, DoubleByteCharacterEndingIn5CIsNeverASeparator)
{
    TempTree tree;
    // "表" is 95 5C in Shift_JIS; on disk the names are UTF-8.
    const std::string hyo = reinterpret_cast<const char*>(u8"表");
    tree.dir("ftp/" + hyo + "/pub");
    tree.dir("ftp/" + hyo + "x");
    tree.file("ftp/" + hyo + "x/secret.txt");
    const std::string sjisHyo = "表";
    // A plain literal takes the compiler's execution character set while a u8 literal stays UTF-8.
    // The whole test rests on the plain one being these two bytes, so it stops here if they
    // differ.
    ASSERT_EQ(std::string("\x95\x5C"), sjisHyo);
    // The root now ends in the byte 5C. Code that took that byte for a separator would think the
    // root ends at a folder boundary and accept the sibling, whose name is the same bytes followed
    // by "x".
    const std::string root = tree.win("ftp") + "\\" + sjisHyo;

    FileSystemRoot session;
    session.setRoot(root);
    EXPECT_EQ("/", session.getCurrentDirectory());
    EXPECT_EQ(root + "\\pub", session.getRealPath("pub"));
    // The sibling whose name continues the root's last character.
    EXPECT_EQ("", session.getRealPath("/../" + sjisHyo + "x"));
    EXPECT_EQ("", session.getRealPath("/../" + sjisHyo + "x/secret.txt"));
    // 95 5C inside a client path is one character, not a name and a separator.
    EXPECT_EQ(root + "\\" + sjisHyo + "..", session.getRealPath(sjisHyo + ".."));
    // The bytes are 95 5C 2E 2E 5C 2E 2E. Read properly, that is one name ending in two dots and
    // then one climb, which ends at the root. Split at the first 5C it would be a name and two
    // climbs, which leaves the root.
    EXPECT_EQ(root, session.getRealPath(sjisHyo + "..\\.."));
    EXPECT_EQ("", session.getRealPath(sjisHyo + "..\\..\\.."));

    ASSERT_TRUE(session.changeDirectory("pub"));
    EXPECT_EQ("/pub", session.getCurrentDirectory());
    tree.dir("ftp/" + hyo + "/pub/" + hyo);
    ASSERT_TRUE(session.changeDirectory(sjisHyo));
    EXPECT_EQ("/pub/" + sjisHyo, session.getCurrentDirectory());

    // Bytes that are not Shift_JIS are refused: a lone lead byte, a lead
    // byte before a byte that cannot follow it, a zero byte.
    for (const std::string& bad : {std::string("\x95"), std::string("a\x95/.."),
                                   std::string("a\x81 "), std::string("a\0b", 3)}) {
        // The zero byte sample is built with an explicit length of 3; without it the string would
        // stop at "a", which is a valid name.
        EXPECT_EQ("", session.getRealPath(bad));
    }
}

// Every operation follows a link inside the root to where it leads, whatever
// the link's form (the kernel's one step takes only relative links that
// never climb; the others are walked beneath the root), and refuses every
// form that leads out, with nothing outside read, made or removed.
TEST_F(FileSystemRootTest, EveryOperationFollowsLinksThatStayInsideOnly)
{
    // The two files differ in their single byte, so a read shows which side of the root a link
    // really led to.
    tree.file("ftp/user/pub/sub/inner.txt", "I");
    tree.file("ftp/user2/x/inner.txt", "O");
    tree.link("pub/sub", "ftp/user/relative");
    tree.link(tree.posix("ftp/user/pub/sub"), "ftp/user/absolute");
    tree.link("../user/pub/sub", "ftp/user/climbing");
    tree.link("absolute", "ftp/user/chain");
    tree.link(tree.posix("ftp/user2/x"), "ftp/user/out");
    tree.link("../user2/x", "ftp/user/out_relative");
    tree.link("out", "ftp/user/out_chain");
    // chain leads through absolute: it goes first, before absolute is moved.
    for (const char* link : {"relative", "chain", "absolute", "climbing", "out", "out_relative", "out_chain"}) {
        // The names carry the expectation: a link whose name starts with "out" leads outside, and
        // every operation on it must fail.
        const bool inside = std::string(link).rfind("out", 0) != 0;
        const std::string in = std::string(link) + "/";
        std::string real;
        HANDLE read = session.openExisting(in + "inner.txt", GENERIC_READ, FILE_SHARE_READ, real);
        EXPECT_EQ(inside, read != INVALID_HANDLE_VALUE) << link;
        if (read != INVALID_HANDLE_VALUE) {
            char byte = 0;
            DWORD count = 0;
            EXPECT_TRUE(ReadFile(read, &byte, 1, &count, nullptr));
            EXPECT_EQ('I', byte) << link;
            CloseHandle(read);
        }
        // The four inside links lead to the same folder, and CREATE_NEW fails if the file exists.
        // Each round therefore has to clear up: made.txt is renamed and then deleted, and dir is
        // made and removed. That also leaves just inner.txt for the listing to count. The handle
        // is opened with no sharing, so it is closed before the rename.
        HANDLE made = session.createFile(session.joinedPath(in + "made.txt"), GENERIC_WRITE, 0, CREATE_NEW);
        EXPECT_EQ(inside, made != INVALID_HANDLE_VALUE) << link;
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
        EXPECT_EQ(inside, session.makeDirectory(in + "dir")) << link;
        EXPECT_EQ(inside, session.removeDirectory(in + "dir")) << link;
        EXPECT_EQ(inside, session.rename(in + "made.txt", in + "renamed.txt") != 0) << link;
        EXPECT_EQ(inside, session.deleteFile(in + "renamed.txt")) << link;
        WIN32_FIND_DATAA found;
        EXPECT_EQ(inside, session.findEntry(in + "inner.txt", found)) << link;
        EXPECT_EQ(inside, session.allowedAccess(in + "inner.txt") > 0) << link;
        EXPECT_EQ(inside, session.getDirectory(link, 2).size() == 3) << link;  // ".", "..", inner.txt
        EXPECT_EQ(inside, session.changeDirectory(link)) << link;
        EXPECT_EQ(inside ? "/" + std::string(link) : "/", session.getCurrentDirectory()) << link;
        // The link names below are relative to the root, so the session has to return there before
        // they are used.
        ASSERT_TRUE(session.changeDirectory("/"));
        // The link itself moves and goes as a link, where it leads inside.
        EXPECT_EQ(inside, session.rename(link, std::string(link) + "-moved") != 0) << link;
        // A link that leads out could not be renamed, so its deletion is tried under the old name
        // and must fail too. Deleting an inside link removes the link alone, which the read of
        // inner.txt after the loop confirms.
        EXPECT_EQ(inside, session.deleteFile(std::string(link) + (inside ? "-moved" : ""))) << link;
    }
    EXPECT_EQ("I", tree.read("ftp/user/pub/sub/inner.txt"));
    EXPECT_EQ("O", tree.read("ftp/user2/x/inner.txt"));
    EXPECT_FALSE(tree.exists("ftp/user2/x/made.txt"));
    EXPECT_FALSE(tree.exists("ftp/user2/x/dir"));
    EXPECT_FALSE(tree.exists("ftp/user/pub/sub/renamed.txt"));
    EXPECT_TRUE(tree.exists("ftp/user/out"));
}

namespace {

// What an open of a client path found: its real path and its first byte
// (0 when it did not open).
struct Opened {
    std::string real;
    // It also stays 0 when a file opens but nothing can be read from it, so 0 alone does not prove
    // that the open failed.
    char first = 0;
};

Opened openFirstByte(FileSystemRoot& session, const std::string& client)
{
    Opened opened;
    HANDLE file = session.openExisting(client, GENERIC_READ, FILE_SHARE_READ, opened.real);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD count = 0;
        ReadFile(file, &opened.first, 1, &count, nullptr);
        CloseHandle(file);
    }
    return opened;
}

}  // namespace

// Plain paths (the common kind) are put together from where they start;
// every path, plain or not, must find what joinedPath names, from the root,
// from a folder below it and with the drive's root as the root.
TEST_F(FileSystemRootTest, OpenExistingFindsWhatJoinedPathNames)
{
    // Every printable ASCII byte that may stand in a name, "." included.
    const std::string odd = "!\"#$%&'()*+,-.;<=>?@[]^_`{|}~09AZaz";
    tree.file("ftp/user/" + odd, "O");
    tree.file("ftp/user/pub/sub/deep.txt", "D");
    tree.file("ftp/user/pub/p.txt", "P");
    tree.link("pub/p.txt", "ftp/user/to_p");
    // Each name fits the usual 255 byte limit for a single name, but two of them with a separator
    // make 401 characters, well over the 260 of MAX_PATH.
    const std::string longName(200, 'n');
    const char* fromRoot[] = {"a.txt", "/a.txt", "\\a.txt", "pub/p.txt", "pub\\sub/deep.txt", "/pub/sub/deep.txt",
                              "to_p", "pub//p.txt", "pub/./p.txt", "pub/../a.txt", " a.txt", "a.txt ", "a.txt/",
                              "../user/a.txt", "/../user/a.txt", "C:a.txt", "missing", "pub", "/", "."};
    const char* fromPub[] = {"p.txt", "sub/deep.txt", "/a.txt", "../a.txt", "/pub/p.txt", "../to_p", "missing"};
    const auto check = [&](FileSystemRoot& each, const std::string& path, const std::string& where) {
        const Opened opened = openFirstByte(each, path);
        const std::string joined = each.joinedPath(path);
        // A failed open may leave the real path empty, and then the comparison holds by itself. As
        // soon as a byte was read or a real path was filled in, that path must be exactly what
        // joinedPath gives.
        EXPECT_EQ(opened.first != 0 || !opened.real.empty() ? joined : std::string(), opened.real)
            << "[" << path << "] from " << where;
        const std::string real = each.getRealPath(path);
        if (opened.first != 0) {
            EXPECT_EQ(real, opened.real) << "[" << path << "] from " << where;
        }
    };
    for (const char* path : fromRoot) check(session, path, "the root");
    check(session, odd, "the root");
    check(session, "/" + odd, "the root");
    // check compares only path texts. The first bytes, different for each file, prove that the
    // right file was opened as well.
    EXPECT_EQ('O', openFirstByte(session, odd).first);
    EXPECT_EQ('D', openFirstByte(session, "pub\\sub/deep.txt").first);
    EXPECT_EQ('P', openFirstByte(session, "to_p").first);
    // A path the platform's form cannot hold (MAX_PATH) is refused either way.
    check(session, longName + "/" + longName, "the root");
    EXPECT_EQ("", openFirstByte(session, longName + "/" + longName).real);
    ASSERT_TRUE(session.changeDirectory("pub"));
    for (const char* path : fromPub) check(session, path, "pub");
    EXPECT_EQ('A', openFirstByte(session, "../a.txt").first);
    EXPECT_EQ('P', openFirstByte(session, "p.txt").first);
    // Back at the root, relative paths start there again.
    ASSERT_TRUE(session.changeDirectory(".."));
    EXPECT_EQ('A', openFirstByte(session, "a.txt").first);

    FileSystemRoot whole;
    whole.setRoot("C:\\");
    const std::string inTree = tree.posix("ftp/user/a.txt");
    check(whole, inTree, "the drive's root");
    EXPECT_EQ('A', openFirstByte(whole, inTree).first);
    // With the drive's root as the root, a whole disk path serves as a client path, so the session
    // can enter the tree from the top and then use short relative paths.
    ASSERT_TRUE(whole.changeDirectory(tree.posix("ftp/user")));
    check(whole, "pub/p.txt", "a folder of the drive");
    EXPECT_EQ('P', openFirstByte(whole, "pub/p.txt").first);
}

// An upload's file is made at the client path as createFile makes it at
// joinedPath's answer, plain paths the short way: the same real path, the
// same file on disk, the same refusals, from the root and from a folder.
TEST_F(FileSystemRootTest, CreateFileAtMakesWhatJoinedPathNames)
{
    tree.link("/", "ftp/user/out");
    const struct {
        const char* from;
        const char* client;
        const char* made;  // below ftp/user; null when refused
    } cases[] = {
        {"/", "new.txt", "new.txt"},
        {"/", "/pub/new.txt", "pub/new.txt"},
        {"/", "pub\\sub/new.txt", "pub/sub/new.txt"},
        {"/", "pub/./dot.txt", "pub/dot.txt"},
        {"/", " blank.txt ", "blank.txt"},
        {"/", "../user/back.txt", nullptr},
        {"/", "/../user/dip.txt", "dip.txt"},
        {"/", "missing/new.txt", nullptr},
        {"/", "out/tmp/escaped.txt", nullptr},
        {"/pub", "here.txt", "pub/here.txt"},
        {"/pub", "../up.txt", "up.txt"},
        {"/pub", "/top.txt", "top.txt"},
    };
    for (const auto& c : cases) {
        // The starting folder is given from the root, so a case does not depend on where the one
        // before it left the session.
        ASSERT_TRUE(session.changeDirectory(c.from));
        const std::string joined = session.joinedPath(c.client);
        // The marker shows that the call fills in the real path even when it refuses.
        // "missing/new.txt" makes no file, yet its real path must still equal joinedPath's answer.
        std::string real = "unset";
        // CREATE_NEW refuses a file that exists, so each case that succeeds needs a name no
        // earlier case has made.
        HANDLE file = session.createFileAt(c.client, GENERIC_WRITE, 0, CREATE_NEW, real);
        EXPECT_EQ(joined, real) << "[" << c.client << "] from " << c.from;
        EXPECT_EQ(c.made != nullptr, file != INVALID_HANDLE_VALUE) << "[" << c.client << "] from " << c.from;
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        EXPECT_EQ(tree.win(std::string("ftp/user/") + c.made), real) << c.client;
        EXPECT_TRUE(tree.exists(std::string("ftp/user/") + c.made)) << c.client;
    }
    EXPECT_FALSE(tree.exists("escaped.txt"));
}

TEST_F(FileSystemRootTest, ReadableFileSizeTellsRegularFilesInsideTheRootOnly)
{
    tree.file("ftp/user/pub/sub/deep.txt", "deep");
    tree.file("ftp/user/closed.txt", "closed");
    ::chmod(tree.posix("ftp/user/closed.txt").c_str(), 0);
    // Opening a fifo for reading normally waits until a writer appears, so it must be answered
    // with -1 without the session getting stuck.
    ASSERT_EQ(0, ::mkfifo(tree.posix("ftp/user/fifo").c_str(), 0644));
    tree.link("pub/sub/deep.txt", "ftp/user/to_deep");
    tree.link(tree.posix("ftp/user/a.txt"), "ftp/user/absolute");
    tree.link("../secret.txt", "ftp/user/out");
    // A link to a folder has no size of its own and gives -1, while a file reached through it
    // gives that file's size.
    tree.link("pub/sub", "ftp/user/to_sub");
    tree.link("nowhere", "ftp/user/dangling");
    const struct {
        const char* client;
        std::int64_t size;
    } cases[] = {
        {"a.txt", 1},           {"/a.txt", 1},        {"pub/sub/deep.txt", 4}, {"\\pub\\sub\\deep.txt", 4},
        {"to_deep", 4},         {"absolute", 1},      {"to_sub/deep.txt", 4},  {"pub/../a.txt", 1},
        {"out", -1},            {"../secret.txt", -1}, {"/../secret.txt", -1}, {"dangling", -1},
        {"to_sub", -1},         {"pub", -1},          {"fifo", -1},            {"missing", -1},
        {"pub/missing", -1},    {"closed.txt", -1},   {"", -1},                {"/", -1},
    };
    // -1 stands for every kind of refusal, which keeps it apart from 0, the size of an empty file.
    for (const auto& c : cases) EXPECT_EQ(c.size, session.readableFileSize(c.client)) << c.client;
    ASSERT_TRUE(session.changeDirectory("pub"));
    EXPECT_EQ(4, session.readableFileSize("sub/deep.txt"));
    EXPECT_EQ(1, session.readableFileSize("../a.txt"));
    EXPECT_EQ(-1, session.readableFileSize("../../secret.txt"));
    EXPECT_EQ("A", tree.read("ftp/user/a.txt"));
}

TEST_F(FileSystemRootTest, EntrySizeIsTheSizeFindEntryFinds)
{
    tree.file("ftp/user/pub/sub/deep.txt", "deep");
    tree.file("ftp/user/closed.txt", "closed");
    ::chmod(tree.posix("ftp/user/closed.txt").c_str(), 0);
    // The star is part of the file's real name. Since the same character is a wildcard to a find,
    // "star*" is both an exact name and a pattern, and the two ways of asking must still agree.
    tree.file("ftp/user/star*", "starred");
    ASSERT_EQ(0, ::mkfifo(tree.posix("ftp/user/fifo").c_str(), 0644));
    tree.link("pub/sub/deep.txt", "ftp/user/to_deep");
    tree.link("../secret.txt", "ftp/user/out");
    tree.link("nowhere", "ftp/user/dangling");
    const char* const paths[] = {
        "a.txt",    "/a.txt",  "\\a.txt",  "pub/sub/deep.txt", "pub/../a.txt", "closed.txt", "star*",  "sta?*",
        "a*",       "fifo",    "to_deep",  "out",              "dangling",     "pub",        "pub/",   "missing",
        "pub/miss", "../secret.txt", "/../secret.txt", "",     "/",            ".",          "a.txt/x", "A.TXT",
    };
    const auto listed = [this](const std::string& path) -> std::int64_t {
        WIN32_FIND_DATAA found;
        if (!session.findEntry(path, found)) return -1;
        // The find data holds the size in two 32-bit halves. The high half is widened before the
        // shift, as shifting a 32-bit value by 32 is undefined; a high half of 1 with a low half
        // of 0 gives 4294967296.
        return (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    };
    for (const char* path : paths) EXPECT_EQ(listed(path), session.entrySize(path)) << path;
    // The loop only shows that both ways agree. Fixed answers are needed as well, or two equally
    // wrong results would pass.
    EXPECT_EQ(1, session.entrySize("a.txt"));
    EXPECT_EQ(-1, session.entrySize("missing"));
    ASSERT_TRUE(session.changeDirectory("pub"));
    // The same texts now start from pub, where "a.txt" no longer names the file in the root, so an
    // answer remembered from the first round would show up as a difference.
    for (const char* path : paths) EXPECT_EQ(listed(path), session.entrySize(path)) << "from pub: " << path;
    EXPECT_EQ(4, session.entrySize("sub/deep.txt"));
}
