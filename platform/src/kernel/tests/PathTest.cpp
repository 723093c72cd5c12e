// Conformance of the path calls: the virtual drive, Shift_JIS-aware
// separators, the lexical Path* helpers and the working directory.
#include <unistd.h>

#include <cstring>
#include <vector>
#include <win32/file.h>
#include <win32/path.h>

#include "../FileInternal.h"
#include "FileTestSupport.h"

namespace {

// Checks that Win32 path text and Linux paths translate into each other, and that the purely
// textual Path* calls agree with the calls that reach the disk. Many tests run a table of inputs
// through one call and name the input on failure. The PathDiskTest cases work in a temporary
// folder, where win() and lx() give the two spellings of a path, and some of them move the working
// directory of the whole process. Expectations for relative paths are therefore built from getcwd
// at run time; an empty string means that getcwd failed.
std::string cwdLinux() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

TEST(PathTest, DriveCIsTheLinuxRootAndBothSeparatorsWork) {
    struct Case {
        const char* win;
        std::string linux;
    };
    // Dots are resolved by name alone: "C:\srv\..\etc\.\x" loses srv and the lone dot and becomes
    // /etc/x, while ".." at the root stays at the root. Three dots are an ordinary name.
    const std::vector<Case> cases = {
        {"C:\\srv\\ftp", "/srv/ftp"},
        {"c:/srv//ftp/", "/srv/ftp"},
        {"C:\\", "/"},
        {"C:/", "/"},
        {"\\srv\\ftp", "/srv/ftp"},
        {"/srv/ftp", "/srv/ftp"},
        {"C:\\srv\\..\\etc\\.\\x", "/etc/x"},
        {"C:\\..\\..", "/"},
        {"C:\\srv\\...", "/srv/..."},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(win32::toLinuxPath(c.win, out)) << c.win;
        EXPECT_EQ(out, c.linux) << c.win;
    }
}

TEST(PathTest, RelativePathsResolveAgainstTheWorkingDirectory) {
    std::string cwd = cwdLinux();
    std::string out;
    ASSERT_TRUE(win32::toLinuxPath("a\\b", out));
    // A working directory of "/" already ends in the separator, so it is left out; otherwise the
    // expectation would read "//a/b".
    EXPECT_EQ(out, (cwd == "/" ? "" : cwd) + "/a/b");
    ASSERT_TRUE(win32::toLinuxPath("C:a", out));  // drive-relative: the same directory
    EXPECT_EQ(out, (cwd == "/" ? "" : cwd) + "/a");
}

TEST(PathTest, OtherDrivesNetworkPathsAndEmptyPathsFailAsPathNotFound) {
    // Two leading separators of either kind mean a network path; a single one would mean the root
    // of drive C.
    for (const char* path : {"", "D:\\data", "d:/x", "\\\\host\\share\\x", "//host/share"}) {
        std::string out;
        SetLastError(0);
        EXPECT_FALSE(win32::toLinuxPath(path, out)) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << path;
        EXPECT_FALSE(PathFileExistsA(path)) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << path;
    }
}

TEST(PathTest, BytesThatAreNotShiftJisFail) {
    std::string out;
    EXPECT_FALSE(win32::toLinuxPath("C:\\a\x81", out));  // a lead byte cut short
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(PathTest, APathWithA5CTrailByteMapsRight) {
    // "表" is 95 5C and "ソ" 83 5C: the 5C is part of the character, not a separator.
    const std::string table = "表";
    // Guards the rest of the test: the narrow literals must be compiled as Shift_JIS. In UTF-8 "表"
    // has no 5C byte, and the cases below would prove nothing.
    ASSERT_EQ(table, "\x95\x5C");
    std::string out;
    ASSERT_TRUE(win32::toLinuxPath("C:\\表\\ソ", out));
    // A split byte by byte would leave the halves 95 and 83 as broken names; two whole names must
    // arrive, written in UTF-8.
    EXPECT_EQ(out, utf8(u8"/表/ソ"));
    ASSERT_TRUE(win32::toLinuxPath("C:\\x\\表", out));
    EXPECT_EQ(out, utf8(u8"/x/表"));

    std::string back;
    ASSERT_TRUE(win32::fromLinuxPath(utf8(u8"/表/x"), back));
    EXPECT_EQ(back, "C:\\表\\x");
    ASSERT_TRUE(win32::fromLinuxPath(utf8(u8"/x/表"), back));
    EXPECT_EQ(back, "C:\\x\\表");  // the trailing 5C is kept, not taken for a separator
}

TEST(PathTest, FromLinuxPathGivesTheWin32FormOrNothing) {
    std::string out;
    ASSERT_TRUE(win32::fromLinuxPath("/", out));
    EXPECT_EQ(out, "C:\\");
    ASSERT_TRUE(win32::fromLinuxPath("/srv//ftp/", out));
    EXPECT_EQ(out, "C:\\srv\\ftp");
    EXPECT_FALSE(win32::fromLinuxPath(utf8(u8"/tmp/\U0001F600"), out));  // outside the BMP
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_FALSE(win32::fromLinuxPath("/tmp/\xC3(", out));  // not UTF-8
    // Linux allows a backslash in a name, but the Win32 form would read it as two names and lead
    // somewhere else, so the path is refused.
    EXPECT_FALSE(win32::fromLinuxPath("/tmp/a\\b", out));   // a "\" inside a name
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_FALSE(win32::fromLinuxPath("relative", out));
}

TEST(PathTest, PathIsRelativeAndPathIsRoot) {
    struct Case {
        const char* path;
        BOOL relative;
        BOOL root;
    };
    // Relative and root are not opposites: "C:\Windows", "C:/" and "C:" are neither. A network
    // path is a root up to its second name, so "\\server\share" is one and "\\server\share\x" is
    // not. The empty path counts as relative.
    const std::vector<Case> cases = {
        {"\\", FALSE, TRUE},
        {"/", FALSE, FALSE},  // a lone "/" is no root
        {"C:\\", FALSE, TRUE},
        {"C:/", FALSE, FALSE},
        {"C:", FALSE, FALSE},
        {"C:\\Windows", FALSE, FALSE},
        {"\\\\", FALSE, TRUE},
        {"\\\\server", FALSE, TRUE},
        {"\\\\server\\", FALSE, TRUE},
        {"\\\\server\\share", FALSE, TRUE},
        {"\\\\server\\share\\x", FALSE, FALSE},
        {"\\\\pub\\a.txt", FALSE, TRUE},
        {"\\\\表", FALSE, TRUE},  // 5C 5C 95 5C: one name after the two backslashes
        {"\\pub", FALSE, FALSE},
        {"data", TRUE, FALSE},
        {"..\\cnf\\initial.xml", TRUE, FALSE},
        {"", TRUE, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathIsRelativeA(c.path), c.relative) << c.path;
        EXPECT_EQ(PathIsRootA(c.path), c.root) << c.path;
    }
}

TEST(PathTest, PathCanonicalizeResolvesDotsLexically) {
    struct Case {
        const char* path;
        const char* canonical;
    };
    // Doubled and trailing separators stay where no dots touch them, but ".." takes the empty name
    // along with the real one: "C:\a\b\\..\x" becomes "C:\a\x", not "C:\a\b\x". Slashes turn into
    // backslashes, and a leading ".." of a relative path stays because there is no name before it
    // to take.
    const std::vector<Case> cases = {
        {"C:\\a\\b\\..\\c", "C:\\a\\c"},
        {"C:\\ftp\\user\\.", "C:\\ftp\\user"},
        {"C:\\ftp\\user\\pub\\", "C:\\ftp\\user\\pub\\"},
        {"C:\\ftp\\user\\\\", "C:\\ftp\\user\\\\"},
        {"C:\\srv\\..", "C:\\"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:\\.", "C:\\"},
        {"C:/ftp/user\\..\\user\\pub", "C:\\ftp\\user\\pub"},
        {"C:\\ftp\\user\\a\\\\b", "C:\\ftp\\user\\a\\\\b"},
        {"C:\\a\\b\\\\..\\x", "C:\\a\\x"},  // ".." leads where the file calls take it
        {"C:\\a\\...\\b", "C:\\a\\...\\b"},
        {"C:\\表\\..\\x", "C:\\x"},
        {"C:\\x\\表", "C:\\x\\表"},
        {"\\a\\..\\..\\b", "\\b"},
        {"..\\x", "..\\x"},
        {"a\\.\\b\\..", "a"},
    };
    for (const Case& c : cases) {
        char buffer[780];
        // With the zero fill the buffer is a valid string even if the call writes nothing, so a
        // failure shows up as a plain mismatch.
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_TRUE(PathCanonicalizeA(buffer, c.path)) << c.path;
        EXPECT_STREQ(buffer, c.canonical) << c.path;
    }
}

TEST(PathTest, ACanonicalPathOpensWhereTheOriginalOpens) {
    // A decision made on the canonical text holds for the file that gets opened only if both ways
    // lead to the same place. In the first path the two ".." take x and user, and both ways must
    // end at /ftp/y in spite of the doubled separator.
    for (const char* path : {"C:\\ftp\\user\\x\\\\..\\..\\y", "C:/ftp/user\\..\\user\\pub\\",
                             "C:\\ftp\\.\\user\\\\\\..\\z", "\\a\\..\\..\\..\\b", "C:\\表\\..\\ソ\\.",
                             "C:\\ftp\\user\\C:\\Windows"}) {
        char canonical[780];
        ASSERT_TRUE(PathCanonicalizeA(canonical, path)) << path;
        std::string direct;
        std::string viaCanonical;
        ASSERT_TRUE(win32::toLinuxPath(path, direct)) << path;
        ASSERT_TRUE(win32::toLinuxPath(canonical, viaCanonical)) << canonical;
        EXPECT_EQ(direct, viaCanonical) << path;
    }
}

TEST(PathTest, PathCanonicalizeRefusesAResultLongerThanMaxPath) {
    // 3 + 300 characters exceed MAX_PATH (260) yet would fit the 780-byte buffer, so the limit
    // lies in the call and not in the room given.
    std::string path = "C:\\" + std::string(300, 'x');
    char buffer[780];
    // The fill makes sure that the empty string found afterwards was written by the call.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_FALSE(PathCanonicalizeA(buffer, path.c_str()));
    EXPECT_EQ(buffer[0], '\0');
}

TEST(PathTest, PathRemoveBackslashRemovesOneSeparatorButNeverATrailByte) {
    struct Case {
        const char* path;
        const char* result;
    };
    // One call takes one separator, so "C:\data\\" keeps its first. The roots keep theirs, because
    // "C:" without it would mean the working directory.
    const std::vector<Case> cases = {
        {"C:\\data\\", "C:\\data"},
        {"C:\\data", "C:\\data"},
        {"C:\\data\\\\", "C:\\data\\"},
        {"C:\\", "C:\\"},
        {"\\", "\\"},
        {"C:\\表", "C:\\表"},  // ends in the byte 5C, which belongs to the character
        {"C:\\表\\", "C:\\表"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[780];
        // The call edits its argument in place, so the literal is copied into writable memory
        // first.
        std::strcpy(buffer, c.path);
        PathRemoveBackslashA(buffer);
        EXPECT_STREQ(buffer, c.result) << c.path;
    }
}

using PathDiskTest = TempFolder;

TEST_F(PathDiskTest, PathFileExistsAndPathIsDirectory) {
    writeFile("f.txt", "x");
    makeDir("d");
    EXPECT_TRUE(PathFileExistsA(win("f.txt").c_str()));
    EXPECT_TRUE(PathFileExistsA(win("d").c_str()));
    EXPECT_TRUE(PathFileExistsA((linux_ + "/d").c_str()));  // "/" as separator
    EXPECT_FALSE(PathFileExistsA(win("missing").c_str()));
    EXPECT_FALSE(PathFileExistsA(""));
    // The answer for a directory is the attribute bit and not TRUE, so callers may test it for
    // nonzero but not compare it with TRUE.
    EXPECT_EQ(PathIsDirectoryA(win("d").c_str()), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(PathIsDirectoryA(win("f.txt").c_str()));
    EXPECT_FALSE(PathIsDirectoryA(win("missing").c_str()));
    EXPECT_TRUE(PathIsDirectoryA("C:\\"));
}

TEST_F(PathDiskTest, JapaneseNamesReachTheDiskAsUtf8) {
    makeDir(utf8(u8"表示"));
    EXPECT_TRUE(PathIsDirectoryA(win("表示").c_str()));
    // "表" is just the first character of the folder's name, so it has to count as missing.
    EXPECT_FALSE(PathIsDirectoryA(win("表").c_str()));
}

TEST_F(PathDiskTest, CurrentDirectoryIsAnsweredInTheWin32Form) {
    makeDir(utf8(u8"表"));
    ASSERT_TRUE(SetCurrentDirectoryA(win("表").c_str()));
    EXPECT_EQ(cwdLinux(), lx(utf8(u8"表")));
    char buffer[780];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer), win("表"));
    // Success counts without the terminator and the short-buffer answer below counts with it, so
    // comparing the result with the buffer size tells the two apart.
    EXPECT_EQ(length, win("表").size());

    // Too small: the size needed, terminator included, and nothing written.
    char small[4] = "abc";
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), win("表").size() + 1);
    EXPECT_STREQ(small, "abc");

    // The step up has to drop "表" as one name, although its second byte is 5C.
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_EQ(cwdLinux(), linux_);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    ASSERT_GT(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    EXPECT_STREQ(buffer, "C:\\");
}

TEST_F(PathDiskTest, SetCurrentDirectoryRefusesFilesAndMissingPaths) {
    writeFile("f.txt", "x");
    ASSERT_TRUE(SetCurrentDirectoryA(win32_.c_str()));
    EXPECT_FALSE(SetCurrentDirectoryA(win("f.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(SetCurrentDirectoryA(win("missing").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetCurrentDirectoryA(""));
    // The three refused calls must have left the directory where the first call put it.
    EXPECT_EQ(cwdLinux(), linux_);
}

TEST_F(PathDiskTest, GetFullPathNameResolvesAgainstTheWorkingDirectory) {
    // Set through chdir itself, so the relative cases have a known base that does not depend on
    // SetCurrentDirectoryA.
    ASSERT_EQ(::chdir(linux_.c_str()), 0);
    struct Case {
        const char* path;
        std::string full;
    };
    // No folder "sub" is made here, because ".." is resolved in the text. A trailing separator
    // survives as a single backslash ("sub/" gives "sub\"), while doubled ones inside collapse,
    // unlike in PathCanonicalizeA. The "..\cnf" case cuts the last name off the temporary folder's
    // path.
    const std::vector<Case> cases = {
        {"a.txt", win("a.txt")},
        {"sub\\..\\b.txt", win("b.txt")},
        {"sub/", win("sub\\")},
        {".", win32_},
        {"..\\cnf\\initial.xml", win32_.substr(0, win32_.rfind('\\')) + "\\cnf\\initial.xml"},
        {"C:\\srv\\..\\x", "C:\\x"},
        {"\\srv\\x", "C:\\srv\\x"},
        {"C:\\", "C:\\"},
        {"c:\\a\\\\b", "C:\\a\\b"},
    };
    for (const Case& c : cases) {
        char buffer[780];
        LPSTR filePart = nullptr;
        DWORD length = GetFullPathNameA(c.path, sizeof buffer, buffer, &filePart);
        EXPECT_EQ(std::string(buffer), c.full) << c.path;
        EXPECT_EQ(length, c.full.size()) << c.path;
    }
    char buffer[780];
    LPSTR filePart = nullptr;
    ASSERT_GT(GetFullPathNameA("x\\name.txt", sizeof buffer, buffer, &filePart), 0u);
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, "name.txt");
    // A path that ends in a separator has no file part; the pointer still holds the previous
    // answer, so the call has to overwrite it with null.
    ASSERT_GT(GetFullPathNameA("x\\", sizeof buffer, buffer, &filePart), 0u);
    EXPECT_EQ(filePart, nullptr);

    char small[8];
    // A short buffer is answered with the size needed, terminator included, whereas a path that
    // cannot be mapped is answered with 0.
    EXPECT_EQ(GetFullPathNameA("a.txt", sizeof small, small, nullptr), win("a.txt").size() + 1);
    EXPECT_EQ(GetFullPathNameA("D:\\x", sizeof buffer, buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
}

TEST(PathTest, GetModuleFileNameAnswersTheProgramInTheWin32Form) {
    char target[4096];
    ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    ASSERT_GT(length, 0);
    // readlink writes no terminator, which is why one byte of the buffer was held back.
    target[length] = '\0';
    std::string expected;
    ASSERT_TRUE(win32::fromLinuxPath(target, expected));

    char buffer[780];
    DWORD got = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(got, expected.size());
    EXPECT_EQ(std::string(buffer).substr(0, 3), "C:\\");

    char small[6];
    // Unlike the directory and full-path calls, this one cuts the text: six bytes take five
    // characters and the terminator, and the answer is the buffer size, not the size needed.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), static_cast<DWORD>(sizeof small));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), expected.substr(0, 5));
}

TEST_F(PathDiskTest, ResolveLinksShowsWhereALinkLeads) {
    makeDir("root");
    makeDir("outside");
    // The link lies inside root but leads to its sibling, so the text of a path through it does
    // not tell where the path ends up.
    ASSERT_EQ(::symlink(lx("outside").c_str(), lx("root/escape").c_str()), 0);
    std::string resolved;
    // Neither "new" nor "file.txt" was made: the link is followed and the missing rest is
    // appended, so a path can be resolved before it is created.
    ASSERT_TRUE(win32::resolveLinks(win("root\\escape\\new\\file.txt"), resolved));
    EXPECT_EQ(resolved, win("outside\\new\\file.txt"));
    ASSERT_TRUE(win32::resolveLinks(win("root\\plain\\..\\x"), resolved));
    EXPECT_EQ(resolved, win("root\\x"));
    ASSERT_TRUE(win32::resolveLinks("C:\\", resolved));
    EXPECT_EQ(resolved, "C:\\");
    EXPECT_FALSE(win32::resolveLinks("D:\\x", resolved));
}

// ".." takes away the name before it, whichever text or working directory
// it came from, never more than there is; "." and empty names go.
TEST(PathTest, ParentNamesTakeAwayOneNameEachDownToTheRoot) {
    std::string cwd = cwdLinux();
    // "/a/b" gives "/a", but "/a" and "/" both give an empty text, which stands for the root.
    std::string parent = cwd.substr(0, cwd.find_last_of('/'));
    if (parent.empty()) parent = "/";
    const std::string here = cwd == "/" ? "" : cwd;
    struct Case {
        const char* win;
        std::string linux;
        bool trailing;
    };
    // In "C:\a\b\..\..\..\..\c" two ".." use up both names, the other two find nothing to take,
    // and "/c" remains. The trailing flag is set when a separator ends the text after a name or
    // "..", but not for a bare root such as "C:\".
    const std::vector<Case> cases = {
        {"..", parent, false},
        {"..\\", parent, true},
        {"a\\..", cwd, false},
        {"a\\.\\b\\..\\c\\", here + "/a/c", true},
        {"a\\\\b\\\\", here + "/a/b", true},
        {"C:\\a\\b\\..\\..\\..\\..\\c", "/c", false},
        {"\\a\\..\\..", "/", false},
        {"C:\\a\\.", "/a", false},
        {"C:\\", "/", false},
        {"\\", "/", false},
        {"C:", cwd, false},
        {"C:\\表\\..\\x", "/x", false},
        {"C:\\表\\x\\..", "/" + std::string(reinterpret_cast<const char*>(u8"表")), false},
    };
    for (const Case& c : cases) {
        std::string out;
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the case.
        bool trailing = !c.trailing;
        ASSERT_TRUE(win32::toLinuxPath(c.win, out)) << c.win;
        EXPECT_EQ(c.linux, out) << c.win;
        // This function returns the error code itself, where toLinuxPath answers true or false; it
        // must also accept a null-free out that still holds the earlier result.
        ASSERT_EQ(ERROR_SUCCESS, win32::detail::resolveLinuxPath(c.win, out, &trailing)) << c.win;
        EXPECT_EQ(c.trailing, trailing) << c.win;
    }
}
