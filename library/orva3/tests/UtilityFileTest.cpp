/*
 * Checks the path text functions of UtilityFile and its functions that work on the disk. The text
 * tests run over tables of paths, many with Shift_JIS characters whose second byte equals a
 * backslash. The disk tests use a fixture that makes a fresh folder for each test and keeps its
 * name in two forms: the Win32 form goes to the functions under test, the Linux form to the
 * standard library. Files are thus prepared and read back without relying on UtilityFile itself.
 * The tests of the current directory depend on process-wide state, which is put back before the
 * folder goes.
 */
#include "orva3/UtilityFile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/file.h>
#include <win32/time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using orva3::UtilityFile;

namespace {

// A fresh folder under /tmp, known to the tests by its Win32 form.
class UtilityFileDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be a writable array, because mkdtemp replaces the X characters in place. The
        // folder's real name can be taken from it only after the call.
        char pattern[] = "/tmp/orva_utilityfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        linuxRoot_ = pattern;
        root_ = win(linuxRoot_);
    }

    void TearDown() override
    {
        // With an error code the removal does not throw, so a leftover that cannot be deleted does
        // not turn a passed test into a failed one.
        std::error_code ignored;
        std::filesystem::remove_all(linuxRoot_, ignored);
    }

    // Turns "/tmp/a" into "C:\tmp\a". Replacing byte by byte works in this direction because 0x2F
    // is never the second byte of a Shift_JIS character.
    static std::string win(std::string linuxPath)
    {
        std::replace(linuxPath.begin(), linuxPath.end(), '/', '\\');
        return "C:" + linuxPath;
    }

    // Win32 path of a name under the folder.
    std::string at(const std::string& relative) const { return root_ + "\\" + relative; }

    // Takes either separator in the name. Backslashes are replaced byte by byte, so the name must
    // not hold characters that contain the byte 0x5C, and folders on the way have to exist
    // already.
    void writeFile(const std::string& relative, const std::string& content) const
    {
        std::string linuxPath = linuxRoot_ + "/" + relative;
        std::replace(linuxPath.begin(), linuxPath.end(), '\\', '/');
        // The stream is a temporary that closes at the end of the statement, so the content is
        // written out before the next call of a test looks at the file.
        std::ofstream(linuxPath, std::ios::binary) << content;
    }

    // A missing file reads as an empty text, so a test that needs the difference has to ask
    // exists() as well. The name must use "/", since nothing is converted here.
    std::string readFile(const std::string& relative) const
    {
        std::ifstream in(linuxRoot_ + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string linuxRoot_;
    std::string root_;
};

}  // namespace

// Both separators count, whichever comes last. A path that ends in a separator has an empty name,
// and the colon of a drive does not separate, so "C:file" stays whole.
TEST(UtilityFileName, PartBehindTheLastSeparator)
{
    const struct {
        std::string path, name;
    } cases[] = {
        {"C:\\data\\file.txt", "file.txt"},
        {"a/b\\c", "c"},
        {"a\\b/c", "c"},
        {"dir\\", ""},
        {"/x/y/", ""},
        {"name", "name"},
        {"C:file", "C:file"},
        {"", ""},
        {"\\\\srv", "srv"},
        // The second byte of 表 is 0x5C, the byte of a backslash.
        {"C:\\data\\表", "表"},
        {"表", "表"},
        {"C:\\表\\a", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityFile::getFileName(c.path), c.name) << c.path;
    }
}

// Blanks, tabs and line ends are trimmed off first, then the second byte must be a colon; the
// letter before it is not the point. In "表:" the colon is the third byte, so the answer is false.
TEST(UtilityFileHasDrive, TrimsThenTestsTheSecondCharacterOnly)
{
    const struct {
        std::string path;
        bool expected;
    } cases[] = {
        {"  C:", true},   {"\tC:\\x\r\n", true}, {"C:\\data", true}, {"a:b", true},
        {" x:", true},    {"C", false},          {"", false},        {"   ", false},
        {"\\\\srv", false}, {"表:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityFile::hasDrive(c.path), c.expected) << "[" << c.path << "]";
    }
}

// A path that begins with a separator is not relative even without a drive. A share counts as a
// root, just like "C:\" and a lone backslash.
TEST(UtilityFileLexical, RelativeAndRootTests)
{
    EXPECT_TRUE(UtilityFile::isRelative("a\\b"));
    EXPECT_TRUE(UtilityFile::isRelative("..\\cnf\\initial.xml"));
    EXPECT_FALSE(UtilityFile::isRelative("C:\\a"));
    EXPECT_FALSE(UtilityFile::isRelative("\\a"));

    EXPECT_TRUE(UtilityFile::isRoot("C:\\"));
    EXPECT_TRUE(UtilityFile::isRoot("\\"));
    EXPECT_TRUE(UtilityFile::isRoot("\\\\server\\share"));
    EXPECT_FALSE(UtilityFile::isRoot("C:\\data"));
    EXPECT_FALSE(UtilityFile::isRoot("data"));
}

TEST(UtilityFileSlashes, ByteWiseAndCharacterWiseConversions)
{
    EXPECT_EQ(UtilityFile::toBackslash("a/b/c"), "a\\b\\c");
    EXPECT_EQ(UtilityFile::toSlash("a\\b\\c"), "a/b/c");
    EXPECT_EQ(UtilityFile::replaceBackslash("a\\b\\c"), "a/b/c");
    EXPECT_EQ(UtilityFile::toBackslash("C:\\表/x"), "C:\\表\\x");

    // 表 is 0x95 0x5C: the byte-wise form breaks it, the character-wise one
    // keeps it.
    const std::string path = "C:\\表\\a";
    EXPECT_EQ(UtilityFile::replaceBackslash(path), "C:/表/a");
    // Shows the damage of the byte-wise form: the trail byte of 表 and the real separator behind it
    // both become "/", which leaves 0x95 alone in front of two slashes. Paths that may hold such
    // characters need replaceBackslash.
    EXPECT_EQ(UtilityFile::toSlash(path), std::string("C:/\x95//a"));
}

// At most one separator is taken off, so two at the end leave one. "C:\表" also ends in the byte
// 0x5C, but as half of a character, and must come back unchanged.
TEST(UtilityFileRemoveBackslash, OneTrailingSeparatorUnlessRoot)
{
    const struct {
        std::string path, expected;
    } cases[] = {
        {"C:\\data\\", "C:\\data"},
        {"C:\\data\\\\", "C:\\data\\"},
        {"C:\\data", "C:\\data"},
        {"C:\\", "C:\\"},
        {"\\", "\\"},
        {"", ""},
        {"C:\\表", "C:\\表"},
        {"C:\\表\\", "C:\\表"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtilityFile::removeBackslash(c.path), c.expected) << c.path;
    }
}

TEST(UtilityFileRemoveBackslash, PathLongerThanTheBufferStaysWhole)
{
    // The path is 3 + 1200 + 1 = 1204 bytes long; the result must lose the last byte and no more,
    // not be cut to a buffer's size.
    const std::string longPath = "C:\\" + std::string(1200, 'a') + "\\";
    EXPECT_EQ(UtilityFile::removeBackslash(longPath), longPath.substr(0, longPath.size() - 1));
}

// A "." segment disappears and ".." takes the segment before it along, so a\.\b\..\c becomes a\c.
// At the root there is nothing left to take, and ".." is just dropped.
TEST(UtilityFileCanonicalize, ResolvesDotSegments)
{
    EXPECT_EQ(UtilityFile::canonicalize("C:\\a\\.\\b\\..\\c"), "C:\\a\\c");
    EXPECT_EQ(UtilityFile::canonicalize("C:\\a/b"), "C:\\a\\b");
    EXPECT_EQ(UtilityFile::canonicalize("C:\\..\\x"), "C:\\x");
    // Too long to canonicalise: the cleared buffer gives the empty text.
    EXPECT_EQ(UtilityFile::canonicalize("C:\\" + std::string(900, 'a')), "");
}

TEST(UtilityFileFullPath, AgainstTheCurrentDirectory)
{
    const std::string current = UtilityFile::getCurrentDirectory();
    ASSERT_EQ(current.substr(0, 3), "C:\\");
    // At the root of the drive the current directory already ends in a backslash; adding another
    // would make the expected text wrong.
    const std::string base = current.back() == '\\' ? current : current + "\\";
    EXPECT_EQ(UtilityFile::getFullPath("x\\y"), base + "x\\y");
    EXPECT_EQ(UtilityFile::getFullPath("C:\\a\\..\\b"), "C:\\b");
    // An empty path stays empty and does not stand for the current directory. As a path that is
    // too long gives the empty text too, callers have to test for it.
    EXPECT_EQ(UtilityFile::getFullPath(""), "");
    // 780 bytes or more do not fit the buffer.
    EXPECT_EQ(UtilityFile::getFullPath("C:\\" + std::string(800, 'a')), "");
}

// Both exists and existsDirectory only ask whether the name is there. A caller that has to tell a
// folder from a file needs isDirectory.
TEST_F(UtilityFileDisk, ExistenceAndKindTests)
{
    writeFile("plain.txt", "x");
    ASSERT_TRUE(UtilityFile::createDirectory(at("dir")));

    EXPECT_TRUE(UtilityFile::exists(at("plain.txt")));
    EXPECT_TRUE(UtilityFile::existsDirectory(at("plain.txt")));  // a file answers true too
    EXPECT_FALSE(UtilityFile::isDirectory(at("plain.txt")));

    EXPECT_TRUE(UtilityFile::exists(at("dir")));
    EXPECT_TRUE(UtilityFile::existsDirectory(at("dir")));
    EXPECT_TRUE(UtilityFile::isDirectory(at("dir")));
    EXPECT_TRUE(UtilityFile::isDirectory(root_ + "/dir"));

    EXPECT_FALSE(UtilityFile::exists(at("missing")));
    EXPECT_FALSE(UtilityFile::existsDirectory(at("missing")));
    EXPECT_FALSE(UtilityFile::isDirectory(at("missing")));
    EXPECT_FALSE(UtilityFile::exists(""));
}

TEST_F(UtilityFileDisk, CreateAndRemoveOneDirectory)
{
    EXPECT_TRUE(UtilityFile::createDirectory(at("d")));
    EXPECT_FALSE(UtilityFile::createDirectory(at("d")));          // already there
    // Makes one level only; createDirectories is the one that fills in missing parents.
    EXPECT_FALSE(UtilityFile::createDirectory(at("no\\parent")));  // parent missing
    writeFile("d/f", "x");
    EXPECT_FALSE(UtilityFile::removeDirectory(at("d")));  // not empty
    // An ASSERT, because the removal expected to succeed next depends on the folder being empty.
    ASSERT_TRUE(UtilityFile::deleteFile(at("d\\f")));
    EXPECT_TRUE(UtilityFile::removeDirectory(at("d")));
    EXPECT_FALSE(UtilityFile::exists(at("d")));
    EXPECT_FALSE(UtilityFile::removeDirectory(at("d")));
}

// Levels that exist already, like x, are passed over without failing. The result tells whether the
// last level was newly made, so the same call answers true once and false the second time, with or
// without a trailing separator.
TEST_F(UtilityFileDisk, CreateDirectoriesMakesEveryMissingLevel)
{
    ASSERT_TRUE(UtilityFile::createDirectory(at("x")));
    EXPECT_TRUE(UtilityFile::createDirectories(at("x\\y\\z")));
    EXPECT_TRUE(UtilityFile::isDirectory(at("x\\y")));
    EXPECT_TRUE(UtilityFile::isDirectory(at("x\\y\\z")));
    // Nothing left to make: the last step fails.
    EXPECT_FALSE(UtilityFile::createDirectories(at("x\\y\\z")));

    // Both separators, and a trailing one that still reports the creation.
    EXPECT_TRUE(UtilityFile::createDirectories(root_ + "/p\\q/r\\"));
    EXPECT_TRUE(UtilityFile::isDirectory(at("p\\q\\r")));
    EXPECT_FALSE(UtilityFile::createDirectories(root_ + "\\p\\q\\r\\"));
}

// Both characters end in 0x5C (能 is 0x94 0x5C), so the last byte of the path looks like a trailing
// separator and must not be taken for one.
TEST_F(UtilityFileDisk, CreateDirectoriesNamesWithTrailByte5C)
{
    // A separator test byte by byte would cut 表 in two.
    EXPECT_TRUE(UtilityFile::createDirectories(at("表\\能")));
    EXPECT_TRUE(UtilityFile::isDirectory(at("表\\能")));
}

TEST_F(UtilityFileDisk, DeleteFile)
{
    writeFile("f.txt", "x");
    ASSERT_TRUE(UtilityFile::createDirectory(at("dir")));
    EXPECT_TRUE(UtilityFile::deleteFile(at("f.txt")));
    EXPECT_FALSE(UtilityFile::exists(at("f.txt")));
    EXPECT_FALSE(UtilityFile::deleteFile(at("f.txt")));
    EXPECT_FALSE(UtilityFile::deleteFile(at("dir")));  // a directory is no file
    EXPECT_TRUE(UtilityFile::exists(at("dir")));
}

// The third argument is the Win32 flag: non-zero refuses an existing target and has to leave its
// content alone, 0 replaces it. A missing source must not leave an empty target behind.
TEST_F(UtilityFileDisk, CopyFileHonoursFailIfExists)
{
    writeFile("src.txt", "new content");
    writeFile("dst.txt", "old");

    EXPECT_FALSE(UtilityFile::copyFile(at("src.txt"), at("dst.txt"), 1));
    EXPECT_EQ(readFile("dst.txt"), "old");

    EXPECT_TRUE(UtilityFile::copyFile(at("src.txt"), at("dst.txt"), 0));
    EXPECT_EQ(readFile("dst.txt"), "new content");

    EXPECT_TRUE(UtilityFile::copyFile(at("src.txt"), at("fresh.txt"), 1));
    EXPECT_EQ(readFile("fresh.txt"), "new content");

    EXPECT_FALSE(UtilityFile::copyFile(at("missing"), at("other.txt"), 0));
    EXPECT_FALSE(UtilityFile::exists(at("other.txt")));
}

TEST_F(UtilityFileDisk, SetCurrentDirectoryActsOnTheProcess)
{
    const std::string before = UtilityFile::getCurrentDirectory();
    // Without a known start the last step could not lead back, so the test stops before it changes
    // anything.
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(UtilityFile::createDirectory(at("here")));

    EXPECT_TRUE(UtilityFile::setCurrentDirectory(at("here")));
    EXPECT_EQ(UtilityFile::getCurrentDirectory(), at("here"));
    // Relative paths now resolve there.
    EXPECT_TRUE(UtilityFile::createDirectory("sub"));
    EXPECT_TRUE(UtilityFile::isDirectory(at("here\\sub")));
    EXPECT_EQ(UtilityFile::getFullPath("sub"), at("here\\sub"));

    // A failed change must leave the process where it was.
    EXPECT_FALSE(UtilityFile::setCurrentDirectory(at("missing")));
    EXPECT_EQ(UtilityFile::getCurrentDirectory(), at("here"));
    // Has to happen before TearDown deletes the folder; otherwise the process would stay in a
    // removed directory and later tests that ask for the current one would suffer.
    ASSERT_TRUE(UtilityFile::setCurrentDirectory(before));
}

TEST(UtilityFileTime, FileTimeToLocalCalendar)
{
    // A time of today, so that the offset in force now is the right one.
    const std::time_t seconds = std::time(nullptr);
    // A FILETIME counts steps of 100 ns from 1601, and 11644473600 seconds lie between that and
    // the Unix start in 1970. The added 1234567 steps are 123.4567 ms, which must come out as 123,
    // cut and not rounded up.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(seconds) + 11644473600ull) * 10000000ull + 1234567ull;
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);

    std::tm local{};
    localtime_r(&seconds, &local);
    const SYSTEMTIME systemTime = UtilityFile::fileTimeToLocalSystemTime(fileTime);
    // The C calendar counts years from 1900 and months from 0, the Win32 record takes both as
    // written, hence the two additions.
    EXPECT_EQ(systemTime.wYear, local.tm_year + 1900);
    EXPECT_EQ(systemTime.wMonth, local.tm_mon + 1);
    EXPECT_EQ(systemTime.wDay, local.tm_mday);
    EXPECT_EQ(systemTime.wHour, local.tm_hour);
    EXPECT_EQ(systemTime.wMinute, local.tm_min);
    EXPECT_EQ(systemTime.wSecond, local.tm_sec);
    EXPECT_EQ(systemTime.wMilliseconds, 123);

    const orva3::type::DateTime value = UtilityFile::fileTimeToDateTime(fileTime);
    EXPECT_EQ(value.getYear(), local.tm_year + 1900);
    EXPECT_EQ(value.getMonth(), local.tm_mon + 1);
    EXPECT_EQ(value.getDay(), local.tm_mday);
    EXPECT_EQ(value.getDayOfWeek(), local.tm_wday);
    EXPECT_EQ(value.getHour(), local.tm_hour);
    EXPECT_EQ(value.getMinute(), local.tm_min);
    EXPECT_EQ(value.getSecond(), local.tm_sec);
    EXPECT_EQ(value.getMillisecond(), 123);
}

TEST_F(UtilityFileDisk, FileSizeOfAnOpenFile)
{
    writeFile("five.bin", "12345");
    HANDLE file = CreateFileA(at("five.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An ASSERT, so that no size is asked of a handle that was never opened.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(UtilityFile::getFileSize(file), 5);
    CloseHandle(file);
    // The failure value is -1 because 0 is the proper size of an empty file.
    EXPECT_EQ(UtilityFile::getFileSize(nullptr), -1);
}

TEST_F(UtilityFileDisk, OwnerDomainAndGroupOfAFile)
{
    writeFile("mine.txt", "x");
    struct stat status {};
    ASSERT_EQ(::stat((linuxRoot_ + "/mine.txt").c_str(), &status), 0);
    const passwd* user = getpwuid(status.st_uid);
    const group* primary = getgrgid(status.st_gid);
    // Zero-filled and offered one byte short, so the name is terminated even if gethostname cuts
    // it without writing a NUL.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);

    // A user id without an entry in the user database has no name to compare with, so the checks
    // are left out instead of failing. The same goes for the group. The domain expected is the
    // host's own name.
    if (user != nullptr) {
        EXPECT_EQ(UtilityFile::getOwner(at("mine.txt")), user->pw_name);
        EXPECT_EQ(UtilityFile::getDomain(at("mine.txt")), host);
    }
    if (primary != nullptr) {
        EXPECT_EQ(UtilityFile::getGroup(at("mine.txt")), primary->gr_name);
    }
}

// There is no separate error result: a missing file and an empty path both give the empty text.
TEST_F(UtilityFileDisk, OwnerDomainAndGroupOfAMissingFileAreEmpty)
{
    EXPECT_EQ(UtilityFile::getOwner(at("missing")), "");
    EXPECT_EQ(UtilityFile::getDomain(at("missing")), "");
    EXPECT_EQ(UtilityFile::getGroup(at("missing")), "");
    EXPECT_EQ(UtilityFile::getOwner(""), "");
}
