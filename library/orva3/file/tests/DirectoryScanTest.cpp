// getDirectory and getDirectoryMatching: one level of entries as file
// records, filled as the information bits ask.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/UtilityFile.h"
#include "orva3/data/UtilityFileRecords.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystem.h"

using orva3::data::DataFile;
using orva3::define::DefineFile;
using orva3::file::FileSystem;
using orva3::file::testing::TempTree;

namespace {

// Sets the inherited current directory directly, so that relative paths such as "d" are looked up
// in the test's own tree while the process's working directory stays as it is.
class FileSystemAt : public FileSystem {
public:
    explicit FileSystemAt(const std::string& current) { currentDirectory_ = current; }
};

// Keeps the order of the listing, so a test that doesn't care about order sorts both sides.
std::vector<std::string> namesOf(const std::vector<DataFile>& entries)
{
    std::vector<std::string> names;
    for (const DataFile& entry : entries) names.push_back(entry.getFileName());
    return names;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
// Null when no entry has exactly this name, so tests that can't be sure of the entry check before
// they use it.
const DataFile* find(const std::vector<DataFile>& entries, const std::string& name)
{
    for (const DataFile& entry : entries) {
        if (entry.getFileName() == name) return &entry;
    }
    return nullptr;
}

// Takes its argument by value: callers pass temporaries or brace lists, and a named vector such as
// a case's expected names stays unsorted.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(DirectoryScan, ListsEveryEntryWithItsFullPathDotsFirst)
{
    TempTree tree;
    tree.dir("d/sub");
    tree.file("d/a.txt", "0123456789");
    FileSystemAt fileSystem(tree.win());
    const std::vector<DataFile> entries = fileSystem.getDirectory("d", DefineFile::INFO_NAME);
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(".", entries[0].getFileName());
    EXPECT_EQ("..", entries[1].getFileName());
    // Only the two dot entries have a fixed place. The others may come in any order, hence the
    // sorted comparison.
    EXPECT_EQ(sorted({".", "..", "a.txt", "sub"}), sorted(namesOf(entries)));
    for (const DataFile& entry : entries) {
        // The name is appended as it is, for the dots too: the entry ".." has the path of d
        // followed by "\..", not the path of the parent.
        EXPECT_EQ(tree.win("d") + "\\" + entry.getFileName(), entry.getFullPathName());
        const bool isDirectory = (entry.getAttribute() & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // a.txt is the one plain file here, so the other three entries, dots included, must carry
        // the directory attribute.
        EXPECT_EQ(entry.getFileName() != "a.txt", isDirectory) << entry.getFileName();
        // Bit 2 alone: name, path and attributes only.
        EXPECT_EQ(0, entry.getSize());
        EXPECT_EQ("", entry.getOwner());
        EXPECT_TRUE(entry.getSecurities().empty());
        EXPECT_EQ("0000/00/00 00:00:00.000",
                  entry.getTimeStamp().getLastWriteTime().toString("", "", "", ""));
    }
}

TEST(DirectoryScan, DriveRootHasNoDotsAndDoubledSeparators)
{
    FileSystemAt fileSystem("C:\\");
    const std::vector<DataFile> entries = fileSystem.getDirectory("C:\\", DefineFile::INFO_NAME);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(nullptr, find(entries, "."));
    EXPECT_EQ(nullptr, find(entries, ".."));
    const DataFile* tmp = find(entries, "tmp");
    ASSERT_NE(nullptr, tmp);
    // The folder given, C:\, already ends in a separator and another is put before the name, so
    // the path holds two backslashes in a row. The test pins this form.
    EXPECT_EQ("C:\\\\tmp", tmp->getFullPathName());
}

TEST(DirectoryScan, PathOfOneFileListsThatFile)
{
    TempTree tree;
    tree.file("one.txt", "abc");
    FileSystemAt fileSystem(tree.win());
    const std::vector<DataFile> entries = fileSystem.getDirectory("one.txt", DefineFile::INFO_BASIC);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("one.txt", entries[0].getFileName());
    // The path given names the file itself, so nothing is appended to it, unlike the entries of a
    // folder.
    EXPECT_EQ(tree.win("one.txt"), entries[0].getFullPathName());
    EXPECT_EQ(3, entries[0].getSize());

    // A missing path gives an empty list, whether only the last name is missing or its parent
    // folder too.
    EXPECT_TRUE(fileSystem.getDirectory("missing", DefineFile::INFO_ALL).empty());
    EXPECT_TRUE(fileSystem.getDirectory("missing/deeper", DefineFile::INFO_ALL).empty());
}

TEST(DirectoryScan, WildcardInThePathListsWhatTheSystemExpands)
{
    TempTree tree;
    tree.file("a.txt");
    tree.file("b.doc");
    tree.dir("c.txt");
    FileSystemAt fileSystem(tree.win());
    const std::vector<DataFile> entries = fileSystem.getDirectory("*.txt", DefineFile::INFO_NAME);
    EXPECT_EQ(sorted({"a.txt", "c.txt"}), sorted(namesOf(entries)));
    // For a pattern, the full path depends on the kind of entry: a plain file gets the path that
    // was asked for, wildcard included, while a directory gets that path with its own name
    // appended. So a.txt is shown as "*.txt" and c.txt as "*.txt\c.txt".
    EXPECT_EQ(tree.win("*.txt"), find(entries, "a.txt")->getFullPathName());
    EXPECT_EQ(tree.win("*.txt") + "\\c.txt", find(entries, "c.txt")->getFullPathName());
}

TEST(DirectoryScan, InformationBitsChooseTheLookups)
{
    TempTree tree;
    tree.file("ten.txt", "0123456789");
    tree.file("big.bin");
    // One byte more than 4 GiB, 4294967297 in all. The low 32 bits of that are 1, so a size that
    // lost its high half would show up as 1. truncate sets the length without writing the data.
    ASSERT_EQ(0, ::truncate(tree.posix("big.bin").c_str(), (4LL << 30) + 1));
    FileSystemAt fileSystem(tree.win());

    const std::vector<DataFile> basic = fileSystem.getDirectory(".", DefineFile::INFO_BASIC);
    EXPECT_EQ(10, find(basic, "ten.txt")->getSize());
    EXPECT_EQ(4294967297LL, find(basic, "big.bin")->getSize());
    EXPECT_NE("0000/00/00 00:00:00.000",
              find(basic, "ten.txt")->getTimeStamp().getLastWriteTime().toString("", "", "", ""));
    // The basic bits bring size and times but no owner; the owner and the access entries appear
    // only in the full listing below.
    EXPECT_EQ("", find(basic, "ten.txt")->getOwner());

    const std::vector<DataFile> all = fileSystem.getDirectory(".", DefineFile::INFO_ALL);
    const DataFile* ten = find(all, "ten.txt");
    EXPECT_FALSE(ten->getOwner().empty());
    EXPECT_FALSE(ten->getSecurities().empty());
    // The record's own date-times and mode stay cleared: only the stamp is set.
    EXPECT_EQ(4, ten->getMode());
}

TEST(DirectoryScan, TimesAreLocalTimes)
{
    TempTree tree;
    tree.file("t.txt");
    // 2024-01-02 12:00:00 UTC
    struct timespec times[2] = {{1704196800, 0}, {1704196800, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, tree.posix("t.txt").c_str(), times, 0));
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned. The pointer itself is
    // later used only to tell an unset TZ from an empty one.
    const std::string savedZone = saved != nullptr ? saved : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    FileSystemAt fileSystem(tree.win());
    // The scan has to run while the test's zone is in force, since the records it gives already
    // hold local times.
    const std::vector<DataFile> entries = fileSystem.getDirectory("t.txt", DefineFile::INFO_TIME);
    // Put back before the assertions: a failing ASSERT leaves the test at once, and the zone would
    // stay changed for the tests that follow.
    if (saved != nullptr) ::setenv("TZ", savedZone.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(1u, entries.size());
    // In a POSIX zone string the sign is reversed, so JST-9 is nine hours ahead of UTC and 12:00
    // becomes 21:00.
    EXPECT_EQ("2024/01/02 21:00:00.000",
              entries[0].getTimeStamp().getLastWriteTime().toString("", "", "", ""));
}

TEST(DirectoryScan, MatchingTestsTheNameAloneByteForByte)
{
    TempTree tree;
    tree.dir("d/sub");
    tree.dir("d/old.txt");
    tree.file("d/a.txt");
    tree.file("d/b.doc");
    tree.file("d/old.txt/inner.txt");
    FileSystemAt fileSystem(tree.win("d"));
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // "?" stands for exactly one character, so it finds "." but not "..", and "*" takes in both
    // dots. "*.TXT" finds nothing because case counts. old.txt is a directory and still matches
    // "*.txt", since the name alone decides.
    const Case cases[] = {
        {"*.txt", {"a.txt", "old.txt"}},
        {"*", {".", "..", "a.txt", "b.doc", "old.txt", "sub"}},
        {"*.TXT", {}},
        {"?", {"."}},
        {"s*", {"sub"}},
    };
    for (const Case& c : cases) {
        const std::vector<DataFile> entries =
            fileSystem.getDirectoryMatching(".", c.pattern, DefineFile::INFO_NAME);
        EXPECT_EQ(sorted(c.names), sorted(namesOf(entries))) << c.pattern;
    }
    // A matching directory is listed, not entered.
    const std::vector<DataFile> entries =
        fileSystem.getDirectoryMatching(".", "*.txt", DefineFile::INFO_NAME);
    EXPECT_EQ(nullptr, find(entries, "inner.txt"));
    // Shows that the old.txt found is the directory.
    EXPECT_NE(0, find(entries, "old.txt")->getAttribute() & FILE_ATTRIBUTE_DIRECTORY);
}

// A listing reads each entry once and names each account once: what it
// gives must be what the per-path look-ups give, entry by entry, for many
// files of a few owners and groups (ids with no account among them), links
// that lead somewhere and nowhere, and times the local shift carries out of
// range.
TEST(DirectoryScan, ManyEntriesCarryWhatThePerPathLookUpsAnswer)
{
    TempTree tree;
    // Only root may give files away. For other users the files keep the owner they were made with,
    // and the comparisons below still hold.
    const bool root = ::geteuid() == 0;
    const uid_t owners[] = {0, 1, 65534, 54321};  // the last names no account
    const gid_t groups[] = {0, 4, 65534, 54322};
    // File number n is n bytes long. Its mode lets the owner read and gives group and others the
    // same three bits, n % 8: for n = 5 that is 0400 | 055, or 0455.
    for (int index = 0; index < 200; ++index) {
        const std::string name = "f" + std::to_string(index);
        tree.file(name, std::string(static_cast<std::size_t>(index), 'x'));
        ::chmod(tree.posix(name).c_str(), static_cast<mode_t>(0400 | (index % 8) * 011));
        if (root) {
            // The owner changes with each file and the group with every fourth, so 16 files in a
            // row go through all 16 pairs. f7 gets owners[3] and groups[1], that is 54321 and 4.
            ASSERT_EQ(0, ::chown(tree.posix(name).c_str(), owners[index % 4], groups[(index / 4) % 4]));
        }
    }
    tree.dir("sub");
    ASSERT_EQ(0, ::symlink("f1", tree.posix("leads").c_str()));
    ASSERT_EQ(0, ::symlink("nowhere", tree.posix("dangles").c_str()));
    // The earliest file time: a shift west of UTC would fall before it.
    struct timespec early[2] = {{-11644473600LL, 0}, {-11644473600LL, 0}};
    ::utimensat(AT_FDCWD, tree.posix("f0").c_str(), early, 0);

    FileSystemAt fileSystem(tree.win());
    const std::vector<DataFile> entries = fileSystem.getDirectory(".", DefineFile::INFO_ALL);
    // 200 files, the folder sub, two links and the two dots. The link that leads nowhere is listed
    // as well.
    ASSERT_EQ(205u, entries.size());
    for (const DataFile& entry : entries) {
        const std::string path = entry.getFullPathName();
        SCOPED_TRACE(entry.getFileName());
        EXPECT_EQ(orva3::UtilityFile::getOwner(path), entry.getOwner());
        // The group's name shows as the account of the second access entry.
        const auto expected = orva3::UtilityFileRecords::getSecurities(path);
        const auto securities = entry.getSecurities();
        // Stops here when the counts differ, because the loop below indexes both lists with one
        // index.
        ASSERT_EQ(expected.size(), securities.size());
        for (std::size_t index = 0; index < expected.size(); ++index) {
            EXPECT_EQ(expected[index].getAccount(), securities[index].getAccount());
            EXPECT_EQ(expected[index].isReadData(), securities[index].isReadData());
            EXPECT_EQ(expected[index].isWriteData(), securities[index].isWriteData());
            EXPECT_EQ(expected[index].isExecute(), securities[index].isExecute());
        }
        WIN32_FIND_DATAA found;
        HANDLE one = FindFirstFileA(path.c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, one);
        // found already holds its own copy of the data, so the handle can go before the times are
        // compared.
        FindClose(one);
        // ".." is the shared temporary folder, whose time other programs
        // change between the scan and this look-up.
        if (entry.getFileName() == "..") continue;
        EXPECT_EQ(orva3::UtilityFile::fileTimeToDateTime(found.ftLastWriteTime).toString("", "", "", ""),
                  entry.getTimeStamp().getLastWriteTime().toString("", "", "", ""));
    }
    if (root) {
        // f3 is the first file given owners[3], the id without an account. Checked only as root,
        // since otherwise the chown above was never made.
        const DataFile* nobody = find(entries, "f3");
        ASSERT_NE(nullptr, nobody);
        EXPECT_EQ("", nobody->getOwner()) << "an id with no account has no name";
    }
}

// The time conversion with an offset read once gives what the conversion
// that reads it each time gives, the edges of the range included.
TEST(DirectoryScan, LocalTimeOffsetReadOnceConvertsAsEachTime)
{
    // Zones ahead of UTC, behind it and level with it, and one with daylight saving rules.
    for (const char* zone : {"JST-9", "EST5", "UTC0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        const char* saved = std::getenv("TZ");
        const std::string savedZone = saved != nullptr ? saved : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Read after tzset and once for each zone, because the offset belongs to the zone now in
        // force.
        const std::int64_t offset = orva3::UtilityFile::getLocalTimeOffset();
        // A FILETIME counts steps of 100 ns, so 36000000000 is one hour and the value before it
        // just under. With EST5 the shift is five hours back, which takes the first four values
        // below zero. The last three lie around the top of the signed 64-bit range and at the top
        // of the unsigned one.
        for (unsigned long long ticks : {0ULL, 1ULL, 35999999999ULL, 36000000000ULL,
                                         133485408000000000ULL, (1ULL << 63) - 1, 1ULL << 63,
                                         ~0ULL}) {
            FILETIME time;
            // The cast keeps the low 32 bits and the shift brings down the high ones: (1 << 63) -
            // 1 becomes low 0xFFFFFFFF and high 0x7FFFFFFF.
            time.dwLowDateTime = static_cast<DWORD>(ticks);
            time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
            EXPECT_EQ(orva3::UtilityFile::fileTimeToDateTime(time).toString("", "", "", ""),
                      orva3::UtilityFile::fileTimeToDateTime(time, offset).toString("", "", "", ""))
                << zone << " " << ticks;
        }
        // Restored at the end of each turn, so that the next turn's getenv finds the original zone
        // again and not the one tested here.
        if (saved != nullptr) ::setenv("TZ", savedZone.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }
}
