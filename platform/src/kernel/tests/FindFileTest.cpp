// Conformance of the directory scans: Win32 wildcards, "." and "..", the
// entries' data, and names that have no Shift_JIS form.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <win32/file.h>

#include "../FileInternal.h"
#include "FileTestSupport.h"

namespace {

// Runs directory scans over a temporary folder and compares what they hand out with what the POSIX
// helpers put there. Most tests go through scan(), which drains one pattern into a Scan and closes
// the handle, so they deal with plain lists; those about handles, modes and rights drive the calls
// themselves. On disk the names are UTF-8 or raw bytes, while patterns and results are Shift_JIS.
// Apart from the leading dot entries the order of a listing is not fixed, so lists are sorted
// before they are compared with literals.
struct Scan {
    bool found = false;
    // Set on both ways out: the reason why nothing was found, or the error that ended the scan,
    // which is ERROR_NO_MORE_FILES after a full run.
    DWORD error = 0;
    // Filled in step with entries, so the same index means the same entry in both.
    std::vector<std::string> names;
    std::vector<WIN32_FIND_DATAA> entries;
};

// FindFirstFileA already delivers the first entry, so the loop stores before it asks for the next
// one; a plain while loop would lose it.
Scan scan(const std::string& pattern) {
    Scan result;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        return result;
    }
    result.found = true;
    do {
        result.names.push_back(data.cFileName);
        result.entries.push_back(data);
    } while (FindNextFileA(h, &data));
    // Read before FindClose, which could replace the error that ended the loop.
    result.error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return result;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The pointer leads into s.entries and is good only while that Scan lives unchanged, so it must
// not be taken from a temporary. The result is null if no entry has exactly this name.
const WIN32_FIND_DATAA* entryNamed(const Scan& s, const std::string& name) {
    for (const WIN32_FIND_DATAA& e : s.entries) {
        if (name == e.cFileName) return &e;
    }
    return nullptr;
}

}  // namespace

// Tests the matcher alone, without a folder. Its rules differ from a shell's: "*.*" also takes
// names without a dot, "*." takes only those, and a "?" may match nothing at the end or before a
// dot.
TEST(FindWildcardTest, NamesMatchByTheWin32Rules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // In Shift_JIS both 表 and ソ end in the byte 0x5C, which is also the backslash. The matcher has
    // to step by characters, or "?" would take half of one.
    const std::vector<Case> cases = {
        {"a.txt", "*", true},
        {".", "*", true},
        {"a.txt", "*.*", true},
        {"noext", "*.*", true},
        {"noext", "*.", true},
        {"a.txt", "*.", false},
        {"a.txt", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"a.TXT", "*.txt", false},  // case counts
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"ab", "ab?", true},  // "?" at the end may match nothing
        {"abc", "ab?", true},
        {"abcd", "ab?", false},
        {"a.txt", "a?.txt", true},  // and before a dot
        {"ab.txt", "a?.txt", true},
        {"abc", "abc.", true},  // a trailing dot matches the end
        {"表.txt", "?.txt", true},  // one character, two bytes
        {"表示", "表*", true},
        {"ソ", "ソ", true},
        {"x", "ソ", false},
        {"log.1", "log.?", true},
        {"log.", "log.?", true},
        {"log", "log.?", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::detail::matchFileName(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

using FindFileTest = TempFolder;

TEST_F(FindFileTest, ADirectoryListsDotsFirstThenEveryEntry) {
    writeFile("a.txt", "12345");
    makeDir("sub");
    writeFile("b.doc", "");
    Scan s = scan(win("*"));
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // Three entries were made and the two dot entries come on top.
    ASSERT_EQ(s.names.size(), 5u);
    EXPECT_EQ(s.names[0], ".");
    EXPECT_EQ(s.names[1], "..");
    EXPECT_EQ(sorted(s.names), (std::vector<std::string>{".", "..", "a.txt", "b.doc", "sub"}));

    EXPECT_EQ(entryNamed(s, ".")->dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // Only the directory bit is checked, because ".." is the shared folder above the test's own,
    // whose other attributes the test does not control.
    EXPECT_EQ(entryNamed(s, "..")->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entryNamed(s, "sub")->dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    const WIN32_FIND_DATAA* a = entryNamed(s, "a.txt");
    EXPECT_EQ(a->dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(a->nFileSizeLow, 5u);
    EXPECT_EQ(a->nFileSizeHigh, 0u);
    EXPECT_NE(a->ftLastWriteTime.dwHighDateTime, 0u);
    // No short 8.3 name is made up; the field is an empty string.
    EXPECT_STREQ(a->cAlternateFileName, "");
}

// A pattern applies to the dot entries and to directories as well as files: "*.txt" drops "." and
// ".." but keeps the directory old.txt.
TEST_F(FindFileTest, PatternsFilterNamesAndDots) {
    writeFile("a.txt", "");
    writeFile("b.doc", "");
    makeDir("sub");
    makeDir("old.txt");
    EXPECT_EQ(sorted(scan(win("*.txt")).names), (std::vector<std::string>{"a.txt", "old.txt"}));
    EXPECT_EQ(sorted(scan(win32_ + "/*.doc").names), (std::vector<std::string>{"b.doc"}));
    // Case counts, so nothing matches. A scan with no match fails at FindFirstFileA with
    // ERROR_FILE_NOT_FOUND and never gets to ERROR_NO_MORE_FILES.
    Scan none = scan(win("*.TXT"));
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Without a wildcard the last name is looked up as a single entry, with its data filled in as in a
// listing.
TEST_F(FindFileTest, APathWithoutWildcardsNamesOneEntry) {
    writeFile("one.txt", "abc");
    makeDir("dir");
    writeFile("dir/inner.txt", "");
    Scan file = scan(win("one.txt"));
    EXPECT_EQ(file.names, (std::vector<std::string>{"one.txt"}));
    EXPECT_EQ(file.entries[0].nFileSizeLow, 3u);
    Scan dir = scan(win("dir"));  // the directory itself, not its content
    EXPECT_EQ(dir.names, (std::vector<std::string>{"dir"}));
    EXPECT_EQ(dir.entries[0].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    Scan missing = scan(win("missing.txt"));
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The folder part is judged apart from the pattern: if it is missing the error is
// ERROR_PATH_NOT_FOUND, while a missing last name in an existing folder gives
// ERROR_FILE_NOT_FOUND.
TEST_F(FindFileTest, AMissingDirectoryIsPathNotFound) {
    Scan s = scan(win("missing\\*"));
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    Scan empty = scan("");
    EXPECT_FALSE(empty.found);
    // A drive other than C: is treated like a missing folder.
    Scan other = scan("D:\\*");
    EXPECT_FALSE(other.found);
    EXPECT_EQ(other.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FindFileTest, TheDriveRootHasNoDotEntries) {
    Scan s = scan("C:\\*");
    ASSERT_TRUE(s.found);
    EXPECT_EQ(std::count(s.names.begin(), s.names.end(), "."), 0);
    EXPECT_EQ(std::count(s.names.begin(), s.names.end(), ".."), 0);
    // The drive root is the root of the Linux file system, and the test's own folder lies under
    // /tmp, so this entry is sure to exist.
    EXPECT_EQ(std::count(s.names.begin(), s.names.end(), "tmp"), 1);
    // The root's real path already ends in a separator; a scan adds another.
    Scan doubled = scan("C:\\\\*");
    EXPECT_EQ(sorted(doubled.names), sorted(s.names));
}

TEST_F(FindFileTest, RelativePatternsScanTheWorkingDirectory) {
    writeFile("r.txt", "");
    // The working directory belongs to the whole process; TearDown goes back to the saved one
    // before it removes the folder.
    ASSERT_EQ(::chdir(linux_.c_str()), 0);
    EXPECT_EQ(sorted(scan("*.txt").names), (std::vector<std::string>{"r.txt"}));
    // With no separator after the colon the path is relative to the working directory of the
    // drive, not to its root.
    EXPECT_EQ(sorted(scan("C:*.txt").names), (std::vector<std::string>{"r.txt"}));
    EXPECT_EQ(scan("r.txt").names, (std::vector<std::string>{"r.txt"}));
    EXPECT_EQ(scan("C:r.txt").names, (std::vector<std::string>{"r.txt"}));
}

// The names go to disk as UTF-8 through utf8(), while the plain literals in patterns and
// expectations are Shift_JIS, so this covers the conversion in both directions.
TEST_F(FindFileTest, JapaneseNamesComeBackAsShiftJis) {
    writeFile(utf8(u8"表示.txt"), "");
    makeDir(utf8(u8"ソフト"));
    writeFile(utf8(u8"ソフト/中.txt"), "");
    EXPECT_EQ(sorted(scan(win("*.txt")).names), (std::vector<std::string>{"表示.txt"}));
    // The second byte of ソ equals the backslash. Splitting the path byte by byte would cut the
    // folder name in two, and the folder would not be found.
    EXPECT_EQ(sorted(scan(win("ソフト\\*")).names), (std::vector<std::string>{".", "..", "中.txt"}));
}

TEST_F(FindFileTest, FindFirstFileSkipsANameWithNoShiftJisForm) {
    writeFile("ok.txt", "");
    writeFile(utf8(u8"emoji\U0001F600.txt"), "");  // outside the BMP
    writeFile(utf8(u8"hangul\uAC00.txt"), "");     // not in the code page
    writeFile("bad\xFF.txt", "");                    // not UTF-8 at all
    writeFile("back\\slash.txt", "");                // a "\" would read as a separator
    // The four unnameable files are passed over silently: they neither end the scan nor appear
    // under a replacement name that could not be opened again.
    EXPECT_EQ(sorted(scan(win("*")).names), (std::vector<std::string>{".", "..", "ok.txt"}));
    // Asked for by name, the backslash separates a folder "back" from "slash.txt", and there is no
    // such folder.
    EXPECT_FALSE(scan(win("back\\slash.txt")).found);
}

TEST_F(FindFileTest, LinksCarryTheReparseBit) {
    makeDir("dir");
    writeFile("f.txt", "");
    ASSERT_EQ(::symlink(lx("dir").c_str(), lx("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(lx("f.txt").c_str(), lx("filelink").c_str()), 0);
    Scan s = scan(win("*link"));
    ASSERT_EQ(s.names.size(), 2u);
    // The directory bit comes from what the link leads to, the reparse bit from the link itself.
    EXPECT_EQ(entryNamed(s, "dirlink")->dwFileAttributes,
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(entryNamed(s, "filelink")->dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
}

// Find handles and file handles are not interchangeable. A mistaken CloseHandle is refused and
// does no harm: the scan goes on until FindClose, after which the value is dead.
TEST_F(FindFileTest, FindHandlesCloseOnlyThroughFindClose) {
    writeFile("x.txt", "");
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(win("*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(h));
}

// What a listing reads beside the Win32 data: each entry's mode and rights
// from the folder the scan holds open (what a link leads to for the mode, the
// link itself for the rights), and a scan of names alone that hands out the
// same names with nothing else.
TEST_F(FindFileTest, AListingScanGivesModesRightsAndNamesAlone) {
    writeFile("plain.txt", "abc");
    writeFile("locked.txt", "");
    ASSERT_EQ(::chmod(lx("plain.txt").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(lx("locked.txt").c_str(), 0400), 0);
    makeDir("sub");
    // A relative target is resolved from the folder that holds the link, so this one leads to the
    // plain.txt beside it.
    ASSERT_EQ(::symlink("plain.txt", lx("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", lx("dangling").c_str()), 0);

    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(win("*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        const std::string name = data.cFileName;
        names.push_back(name);
        unsigned int mode = 0;
        // The answer belongs to the entry handed out last, so it has to be asked for before the
        // next FindNextFileA.
        ASSERT_TRUE(win32::foundFileMode(h, mode)) << name;
        // The link reports the mode of plain.txt, 0640 and a regular file, and not the mode of a
        // link.
        if (name == "plain.txt" || name == "link") {
            EXPECT_EQ(mode, static_cast<unsigned int>(S_IFREG | 0640)) << name;
        } else if (name == "sub") {
            EXPECT_TRUE(S_ISDIR(mode));
        } else if (name == "dangling") {
            // With no target to ask, the mode falls back to that of the link itself.
            EXPECT_TRUE(S_ISLNK(mode));
        }
        // Through the folder the scan holds open, by the entry's own name.
        struct stat status;
        ASSERT_EQ(::lstat(lx(name).c_str(), &status), 0) << name;
        // This holds for the dangling link too, because rights are asked of the entry and not of
        // its target.
        EXPECT_TRUE(win32::foundFileAccess(h, F_OK)) << name;
        // Root may write whatever the mode is, so the refusal can be expected only for other
        // users.
        if (name == "locked.txt" && ::geteuid() != 0) {
            EXPECT_FALSE(win32::foundFileAccess(h, W_OK));
        }
    } while (FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    unsigned int mode = 0;
    // Once the scan is closed, its handle answers neither for modes nor for rights.
    EXPECT_FALSE(win32::foundFileMode(h, mode));
    EXPECT_FALSE(win32::foundFileAccess(h, F_OK));

    // One name: no folder is held open, so no rights are answered.
    HANDLE one = FindFirstFileA(win("plain.txt").c_str(), &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(win32::foundFileAccess(one, F_OK));
    EXPECT_TRUE(FindClose(one));

    std::vector<std::string> named;
    HANDLE namesOnly = win32::findFirstFileName(win("*").c_str(), &data);
    ASSERT_NE(namesOnly, INVALID_HANDLE_VALUE);
    do {
        named.push_back(data.cFileName);
        // A full scan gives a plain file FILE_ATTRIBUTE_NORMAL, so 0 marks the attributes as not
        // looked up. Callers must not read it as a file without attributes.
        EXPECT_EQ(data.dwFileAttributes, 0u) << data.cFileName;
        EXPECT_EQ(data.nFileSizeLow, 0u) << data.cFileName;
        EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0u) << data.cFileName;
        EXPECT_FALSE(win32::foundFileMode(namesOnly, mode));
    } while (FindNextFileA(namesOnly, &data));
    EXPECT_TRUE(FindClose(namesOnly));
    // Compared unsorted: both scans must hand out the unchanged folder in the same order.
    EXPECT_EQ(named, names);
    EXPECT_EQ(sorted(named), (std::vector<std::string>{".", "..", "dangling", "link", "locked.txt",
                                                       "plain.txt", "sub"}));
    // A pattern and a missing folder answer as FindFirstFileA does.
    EXPECT_EQ(win32::findFirstFileName(win("missing\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    HANDLE txt = win32::findFirstFileName(win("*.txt").c_str(), &data);
    ASSERT_NE(txt, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(txt));
}

// win32::FindScan takes a scan over after its first entry and hands out
// what FindNextFileA and foundFileMode would, entry for entry, and answers
// foundFileAccess for each; a scan of names alone tells no mode and no
// rights, and a handle that is no scan hands out nothing.
TEST_F(FindFileTest, FindScanHandsOutWhatFindNextFileAAndFoundFileModeWould) {
    writeFile("plain.txt", "abc");
    ASSERT_EQ(::chmod(lx("plain.txt").c_str(), 0640), 0);
    makeDir("sub");
    ASSERT_EQ(::symlink("plain.txt", lx("link").c_str()), 0);

    // Collects name and mode of what FindScan hands out. The entry that opened the scan is already
    // in data and is not recorded, so the list starts at the second one, as it does in byHandle.
    const auto byScan = [&](bool namesOnly) {
        std::vector<std::pair<std::string, unsigned int>> seen;
        WIN32_FIND_DATAA data;
        HANDLE h = namesOnly ? win32::findFirstFileName(win("*").c_str(), &data)
                             : FindFirstFileA(win("*").c_str(), &data);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // Only borrows the handle: FindClose below must still succeed after the scan has been used
        // up.
        win32::FindScan scan(h);
        unsigned int mode = 0;
        bool modeKnown = false;
        while (scan.next(data, mode, modeKnown)) {
            EXPECT_EQ(modeKnown, !namesOnly) << data.cFileName;
            // The rights of the entry just handed out, by its name in the folder.
            EXPECT_EQ(scan.access(F_OK), !namesOnly) << data.cFileName;
            seen.emplace_back(data.cFileName, mode);
        }
        // The end is reported in the same way as by FindNextFileA, so callers can tell it from a
        // failure.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return seen;
    };
    // The yardstick for byScan: the same folder walked with the separate calls, again leaving out
    // the first entry.
    const auto byHandle = [&]() {
        std::vector<std::pair<std::string, unsigned int>> seen;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(win("*").c_str(), &data);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        while (FindNextFileA(h, &data)) {
            unsigned int mode = 0;
            EXPECT_TRUE(win32::foundFileMode(h, mode));
            seen.emplace_back(data.cFileName, mode);
        }
        EXPECT_TRUE(FindClose(h));
        return seen;
    };
    const auto scanned = byScan(false);
    // Names, modes and order must all agree, since the pairs are compared unsorted.
    EXPECT_EQ(scanned, byHandle());
    EXPECT_EQ(scanned.size(), 4u);  // "..", and the three entries after "."
    // A scan of names alone must not leave a made-up mode behind, even for a caller that ignores
    // modeKnown.
    for (const auto& [name, mode] : byScan(true)) EXPECT_EQ(mode, 0u) << name;

    WIN32_FIND_DATAA data;
    unsigned int mode = 0;
    bool modeKnown = true;
    // Building the scan on a bad handle is allowed; the error appears at the first next(), and
    // access() answers false.
    win32::FindScan none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none.next(data, mode, modeKnown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(none.access(F_OK));
}
