/*
 * Exercises opening, reading and writing through a file access object, against real files in a
 * temporary folder. A small record type supplies path and mode, and the tests check both the
 * returned codes and what is left open or on disk afterwards.
 */
#include "orva3/access/AccessFile.h"

#include <gtest/gtest.h>

#include <string>

#include "orva3/data/DataFile.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"

using orva3::access::AccessFile;
using orva3::data::DataFile;

namespace {

// The record with the open mode set, as the file system's callers set it.
class FileRecord : public DataFile {
public:
    FileRecord(const std::string& path, int mode)
    {
        setFullPathName(path);
        // The mode is set directly in the inherited member, which open later reads through
        // getMode.
        mode_ = mode;
    }
};

}  // namespace

TEST(AccessFileOpen, MissingFileInReadModeFailsAndLoadStopsThere)
{
    TempFolder folder;
    FileRecord record(folder.file("missing.txt"), 1);
    AccessFile access;
    EXPECT_EQ(-1, access.open(&record));
    EXPECT_FALSE(access.isOpen());
    EXPECT_EQ(-1, access.load(&record));
    // Read mode must not create the file it failed to find.
    EXPECT_FALSE(TempFolder::exists(folder.file("missing.txt")));
}

TEST(AccessFileOpen, ModesAndTheirResults)
{
    TempFolder folder;
    std::string path = folder.file("a.txt");
    AccessFile access;
    EXPECT_EQ(1, access.openFile(path, 3)) << "created";
    EXPECT_TRUE(access.writeText("hello"));
    // The file is still open from the first call, so this also shows that openFile closes its own
    // handle before opening again.
    EXPECT_EQ(-2, access.openFile(path, 3)) << "opened over an existing file";
    EXPECT_EQ(-2, access.openFile(path, 4));
    EXPECT_EQ(1, access.openFile(path, 1));
    // 0 and 5 lie just outside the valid modes 1 to 4. The file opened in the line above is closed
    // even though these calls are refused.
    EXPECT_EQ(-1, access.openFile(path, 0));
    EXPECT_EQ(-1, access.openFile(path, 5));
    EXPECT_FALSE(access.isOpen()) << "a refused open leaves nothing open";
    // CreateFileA does not open a directory without a special flag, so the result is the ordinary
    // -1.
    EXPECT_EQ(-1, access.openFile(folder.path(), 1)) << "a folder is no file";
    EXPECT_EQ("hello", TempFolder::read(path));

    // Mode 2 empties an existing file, and open counts that as success.
    FileRecord record(path, 2);
    EXPECT_EQ(1, access.open(&record));
    EXPECT_EQ("", TempFolder::read(path));
    EXPECT_EQ(1, access.close(&record));
    EXPECT_FALSE(access.isOpen());
}

TEST(AccessFileRead, ReadsToTheEndAndFillsTheFileInformation)
{
    // 2500 bytes take three blocks of 1024 and a fourth read at the end.
    TempFolder folder;
    std::string path = folder.file("data.bin");
    TempFolder::write(path, std::string(2500, 'x'));
    FileRecord record(path, 1);
    AccessFile access;
    EXPECT_EQ(-1, access.load(&record)) << "a complete read answers end of file";
    EXPECT_EQ(2500, record.getSize());
    EXPECT_EQ(0x80, record.getAttribute());
    EXPECT_TRUE(access.isOpen()) << "load does not close after a read answering -1";

    // The position already stands at the end after load, so this read succeeds with no bytes and
    // empties the text.
    std::string text = "kept";
    EXPECT_EQ(-1, access.readText(text, 10));
    EXPECT_EQ("", text);
    // A size below 1 is refused before the file is touched, hence -2 and not the end-of-file
    // answer.
    EXPECT_EQ(-2, access.readText(text, 0));
}

TEST(AccessFileRead, NothingOpenMeansNoRead)
{
    AccessFile access;
    std::string text = "kept";
    EXPECT_EQ(-2, access.readText(text, 10));
    EXPECT_EQ("kept", text);
    EXPECT_FALSE(access.writeText("x"));
    // Closing with nothing open still counts as success.
    EXPECT_EQ(1, access.closeFile());
}

TEST(AccessFileWrite, WritesTheRecordsTextForm)
{
    TempFolder folder;
    std::string path = folder.file("out.txt");
    FileRecord record(path, 2);
    AccessFile access;
    ASSERT_EQ(1, access.open(&record));
    EXPECT_EQ(1, access.write(&record));
    // Gives up the exclusive handle before the file is read back by its path.
    access.closeFile();
    std::string text = TempFolder::read(path);
    // Position 0 means the text form starts with the class name, without a leading separator.
    EXPECT_EQ(0u, text.find("className=[")) << text;
    EXPECT_NE(std::string::npos, text.find("fullPathName=[" + path + "]"));
}
