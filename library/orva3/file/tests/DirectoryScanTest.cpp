// getDirectory and getDirectoryMatching: one level of entries as file
// records, filled as the information bits ask.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <win32/file.h>

#include "TempTree.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystem.h"

using orva3::data::DataFile;
using orva3::define::DefineFile;
using orva3::file::FileSystem;
using orva3::file::testing::TempTree;

namespace {

class FileSystemAt : public FileSystem {
public:
    explicit FileSystemAt(const std::string& current) { currentDirectory_ = current; }
};

std::vector<std::string> namesOf(const std::vector<DataFile>& entries)
{
    std::vector<std::string> names;
    for (const DataFile& entry : entries) names.push_back(entry.getFileName());
    return names;
}

const DataFile* find(const std::vector<DataFile>& entries, const std::string& name)
{
    for (const DataFile& entry : entries) {
        if (entry.getFileName() == name) return &entry;
    }
    return nullptr;
}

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
    EXPECT_EQ(sorted({".", "..", "a.txt", "sub"}), sorted(namesOf(entries)));
    for (const DataFile& entry : entries) {
        EXPECT_EQ(tree.win("d") + "\\" + entry.getFileName(), entry.getFullPathName());
        const bool isDirectory = (entry.getAttribute() & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
    EXPECT_EQ(tree.win("one.txt"), entries[0].getFullPathName());
    EXPECT_EQ(3, entries[0].getSize());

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
    EXPECT_EQ(tree.win("*.txt"), find(entries, "a.txt")->getFullPathName());
    EXPECT_EQ(tree.win("*.txt") + "\\c.txt", find(entries, "c.txt")->getFullPathName());
}

TEST(DirectoryScan, InformationBitsChooseTheLookups)
{
    TempTree tree;
    tree.file("ten.txt", "0123456789");
    tree.file("big.bin");
    ASSERT_EQ(0, ::truncate(tree.posix("big.bin").c_str(), (4LL << 30) + 1));
    FileSystemAt fileSystem(tree.win());

    const std::vector<DataFile> basic = fileSystem.getDirectory(".", DefineFile::INFO_BASIC);
    EXPECT_EQ(10, find(basic, "ten.txt")->getSize());
    EXPECT_EQ(4294967297LL, find(basic, "big.bin")->getSize());
    EXPECT_NE("0000/00/00 00:00:00.000",
              find(basic, "ten.txt")->getTimeStamp().getLastWriteTime().toString("", "", "", ""));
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
    const std::string savedZone = saved != nullptr ? saved : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    FileSystemAt fileSystem(tree.win());
    const std::vector<DataFile> entries = fileSystem.getDirectory("t.txt", DefineFile::INFO_TIME);
    if (saved != nullptr) ::setenv("TZ", savedZone.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(1u, entries.size());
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
    EXPECT_NE(0, find(entries, "old.txt")->getAttribute() & FILE_ATTRIBUTE_DIRECTORY);
}
