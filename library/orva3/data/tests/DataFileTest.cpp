/*
 * Pins down the value behaviour of the file records: defaults of a new record, what clear resets
 * and what it keeps, copying, and the exact text form. Most cases fill a record through its
 * setters and compare toString with a full literal, so a changed key, order or separator shows up
 * at once. The directory and XML cases check what those records share with a file record and where
 * they differ. No case touches the disk.
 */
#include "orva3/data/DataFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orva3/data/DataDirectory.h"
#include "orva3/data/DataFileSecurity.h"
#include "orva3/data/DataFileTimeStamp.h"
#include "orva3/data/DataXml.h"
#include "orva3/type/DateTime.h"

using orva3::data::DataDirectory;
using orva3::data::DataFile;
using orva3::data::DataFileSecurity;
using orva3::data::DataFileTimeStamp;
using orva3::data::DataXml;
using orva3::type::DateTime;

namespace {

// The time part of a record whose times were not set, with zeros even for month and day. Its items
// are joined by a bare comma, unlike the comma and blank between a record's pairs. It is a
// std::string so that the literals around it can be joined with +.
const std::string CLEARED_TIMES =
    "create=[0000/00/00 00:00:00.000],update=[0000/00/00 00:00:00.000],"
    "access=[0000/00/00 00:00:00.000]";

// Builds a time field by field; the arguments run from the largest unit to the smallest, and month
// counts from 1.
DateTime makeTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    DateTime value;
    value.setYear(year);
    value.setMonth(month);
    value.setDay(day);
    value.setHour(hour);
    value.setMinute(minute);
    value.setSecond(second);
    value.setMillisecond(ms);
    return value;
}

// Path and name are separate fields and neither is derived from the other, so both are passed in.
DataFile makeFile(const std::string& path, const std::string& name)
{
    DataFile file;
    file.setFullPathName(path);
    file.setFileName(name);
    return file;
}

}  // namespace

// A new record has attribute 128, which is 0x80, and mode 4; its text contains the empty fields
// too, as a pair of brackets with nothing between.
TEST(DataFileRecord, NewRecordDefaultsAndTextForm)
{
    DataFile file;
    EXPECT_EQ(file.getAttribute(), 128);
    EXPECT_EQ(file.getMode(), 4);
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_EQ(file.getFullPathName(), "");
    EXPECT_TRUE(file.getSecurities().empty());
    EXPECT_EQ(file.toString(),
              "className=[orva3::data::DataFile], fullPathName=[], fileName=[], attribute=[128], "
              "size=[0], mode=[4], domain=[], owner=[], group=[], TimeSTamp=[" +
                  CLEARED_TIMES + "]");
}

TEST(DataFileRecord, FilledRecordTextFormLeavesOutTimesAndEntries)
{
    DataFile file = makeFile("C:\\ftp\\a.txt", "a.txt");
    // The text form prints the attribute in decimal: 0x21 is 2 * 16 + 1 = 33.
    file.setAttribute(0x21);
    file.setSize(10, 0);
    file.setDomain("host");
    file.setOwner("ftp");
    file.setGroup("users");
    // The file's own last write time is a different field from the one in its time stamp. The
    // expected text shows the 2024 time of the stamp under update, and the 2001 time appears
    // nowhere.
    file.setLastWriteTime(makeTime(2001, 2, 3, 4, 5, 6, 7));
    DataFileTimeStamp stamp;
    stamp.setLastWriteTime(makeTime(2024, 12, 31, 23, 59, 58, 999));
    file.setTimeStamp(stamp);
    // Two entries are stored to show that the text has no pair for them.
    file.setSecurities(std::vector<DataFileSecurity>(2));
    EXPECT_EQ(file.toString(),
              "className=[orva3::data::DataFile], fullPathName=[C:\\ftp\\a.txt], "
              "fileName=[a.txt], attribute=[33], size=[10], mode=[4], domain=[host], "
              "owner=[ftp], group=[users], TimeSTamp=[create=[0000/00/00 00:00:00.000],"
              "update=[2024/12/31 23:59:58.999],access=[0000/00/00 00:00:00.000]]");
    // The time stamp keeps its own form whatever texts the caller passes.
    EXPECT_EQ(file.toString("|", ":", "<", ">").substr(0, 37), "className:<orva3::data::DataFile>|ful");
    // The stamp's create=[ follows directly on the caller's opening text, so brackets stand inside
    // angle brackets.
    EXPECT_NE(file.toString("|", ":", "<", ">").find("TimeSTamp:<" + std::string("create=[")),
              std::string::npos);
}

// Every field is given a value other than its default first, the mode apart, so that what clear
// resets can be told from what it leaves. Path, name, attribute and size go back; owner, domain,
// group, entries and time stamp stay. Code that reuses a record has to overwrite those itself.
TEST(DataFileRecord, ClearResetsItsOwnFieldsButNotOwnerOrEntries)
{
    DataFile file = makeFile("y", "y");
    file.setAttribute(0x10);
    file.setSize(1, 1);
    file.setOwner("owner");
    file.setDomain("domain");
    file.setGroup("group");
    DataFileTimeStamp stamp;
    stamp.setCreationTime(makeTime(2020, 1, 1, 0, 0, 0, 0));
    file.setTimeStamp(stamp);
    file.setSecurities(std::vector<DataFileSecurity>(3));

    file.clear();
    EXPECT_EQ(file.getFullPathName(), "");
    EXPECT_EQ(file.getFileName(), "");
    EXPECT_EQ(file.getAttribute(), 0x80);
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_EQ(file.getMode(), 4);
    EXPECT_EQ(file.getOwner(), "owner");
    EXPECT_EQ(file.getSecurities().size(), 3u);
    // The first 32 characters are the creation item alone: 7 for create=, 23 for the time and 2
    // for the brackets.
    EXPECT_EQ(file.getTimeStamp().formatTimes(",").substr(0, 32), "create=[2020/01/01 00:00:00.000]");
    const std::string text = file.toString();
    EXPECT_NE(text.find("domain=[domain], owner=[owner], group=[group]"), std::string::npos);
}

// The size is high * 4294967296 + low, so low 5 and high 2 give 8589934592 + 5 = 8589934597. The
// first row needs the low word taken as unsigned, since a sign-extended one would come out as -1.
// The last row has the largest high word that keeps the signed 64-bit result from going negative.
TEST(DataFileRecord, SizeFromTwoWords)
{
    const struct {
        std::uint32_t low, high;
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0xFFFFFFFFu, 0, 4294967295LL, "size=[4294967295]"},
        {0, 1, 4294967296LL, "size=[4294967296]"},
        {5, 2, 8589934597LL, "size=[8589934597]"},
        {0, 0x7FFFFFFFu, 0x7FFFFFFF00000000LL, "size=[9223372032559808512]"},
    };
    for (const auto& c : cases) {
        DataFile file;
        file.setSize(c.low, c.high);
        EXPECT_EQ(file.getSize(), c.size) << c.text;
        EXPECT_NE(file.toString().find(c.text), std::string::npos) << file.toString();
    }
}

// Changes the caller's vector after storing it and then the vector that was read back. The stored
// entry must keep alice both times, so neither side shares memory with the record.
TEST(DataFileRecord, GettersAndListsAreCopies)
{
    DataFile file;
    std::vector<DataFileSecurity> entries(1);
    entries[0].setAccount("alice");
    file.setSecurities(entries);
    entries[0].setAccount("changed");
    std::vector<DataFileSecurity> read = file.getSecurities();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].getAccount(), "alice");
    read[0].setAccount("again");
    EXPECT_EQ(file.getSecurities()[0].getAccount(), "alice");
}

// The order is create, update, access, and the separator goes between the items without any blank
// of its own; an empty one joins them directly.
TEST(DataFileTimeStampRecord, FormatTimes)
{
    DataFileTimeStamp stamp;
    EXPECT_EQ(stamp.formatTimes(";"),
              "create=[0000/00/00 00:00:00.000];update=[0000/00/00 00:00:00.000];"
              "access=[0000/00/00 00:00:00.000]");
    // Small numbers are used on purpose: they show the padding, two digits for month to second and
    // three for milliseconds, so that 6 becomes 006 and 16 becomes 016.
    stamp.setCreationTime(makeTime(2001, 1, 2, 3, 4, 5, 6));
    stamp.setLastWriteTime(makeTime(2002, 11, 12, 13, 14, 15, 16));
    stamp.setLastAccessTime(makeTime(2003, 10, 20, 21, 22, 23, 240));
    EXPECT_EQ(stamp.formatTimes(""),
              "create=[2001/01/02 03:04:05.006]update=[2002/11/12 13:14:15.016]"
              "access=[2003/10/20 21:22:23.240]");
    EXPECT_EQ(stamp.getLastWriteTime().getMonth(), 11);
    // The stamp's own toString has no time in it; the times come out through formatTimes.
    EXPECT_EQ(stamp.toString(), "className=[orva3::data::DataFileTimeStamp]");
    stamp.clear();
    EXPECT_EQ(stamp.formatTimes(","), CLEARED_TIMES);
}

// The directory is given two files and a subdirectory, yet its text has the same keys as a file's
// and says nothing of the children. Size and mode were not set and show the defaults 0 and 4.
TEST(DataDirectoryRecord, TextFormHasTheKeysOfAFile)
{
    DataDirectory directory;
    directory.setFullPathName("C:\\ftp");
    directory.setFileName("ftp");
    directory.setAttribute(0x10);
    directory.setFiles({makeFile("C:\\ftp\\a", "a"), makeFile("C:\\ftp\\b", "b")});
    DataDirectory sub;
    sub.setFullPathName("C:\\ftp\\sub");
    directory.setDirectories({sub});
    EXPECT_EQ(directory.toString(),
              "className=[orva3::data::DataDirectory], fullPathName=[C:\\ftp], fileName=[ftp], "
              "attribute=[16], size=[0], mode=[4], domain=[], owner=[], group=[], TimeSTamp=[" +
                  CLEARED_TIMES + "]");
}

// Builds three levels from the leaf upwards, because the setters take finished children: a leaf
// changed after being stored would not change the tree.
TEST(DataDirectoryRecord, ACopyOwnsTheWholeSubtree)
{
    DataDirectory leaf;
    leaf.setFullPathName("C:\\r\\s\\t");
    leaf.setFiles({makeFile("C:\\r\\s\\t\\f", "f")});
    DataDirectory middle;
    middle.setFullPathName("C:\\r\\s");
    middle.setDirectories({leaf});
    DataDirectory root;
    root.setFullPathName("C:\\r");
    root.setDirectories({middle});

    DataDirectory copy = root;
    // Emptying the original after the copy was taken shows whether the two share children; the
    // copy must still reach the file in the lowest directory.
    root.setDirectories({});
    // The sizes are checked with ASSERT, which ends the test, because the next line indexes the
    // vector and an empty one has no element 0.
    ASSERT_EQ(copy.getDirectories().size(), 1u);
    const DataDirectory copiedMiddle = copy.getDirectories()[0];
    ASSERT_EQ(copiedMiddle.getDirectories().size(), 1u);
    const DataDirectory copiedLeaf = copiedMiddle.getDirectories()[0];
    EXPECT_EQ(copiedLeaf.getFullPathName(), "C:\\r\\s\\t");
    ASSERT_EQ(copiedLeaf.getFiles().size(), 1u);
    EXPECT_EQ(copiedLeaf.getFiles()[0].getFileName(), "f");
}

// A directory's clear works differently from a file's: it drops the files but keeps the path,
// where DataFile's clear empties the path as well.
TEST(DataDirectoryRecord, NewRecordIsEmptyAndClearEmptiesTheFiles)
{
    DataDirectory directory;
    EXPECT_TRUE(directory.getFiles().empty());
    EXPECT_TRUE(directory.getDirectories().empty());
    EXPECT_EQ(directory.getAttribute(), 0x80);
    EXPECT_EQ(directory.getFullPathName(), "");
    directory.setFiles({DataFile()});
    directory.setFullPathName("kept");
    directory.clear();
    EXPECT_TRUE(directory.getFiles().empty());
    EXPECT_EQ(directory.getFullPathName(), "kept");
}

// Mode and attribute come from the file record beneath. The line feed goes into the text as the
// raw byte, so the expected string has a real line break inside the brackets.
TEST(DataXmlRecord, DefaultsTextFormAndClear)
{
    DataXml xml;
    EXPECT_EQ(xml.getEncoding(), "shift_jis");
    EXPECT_EQ(xml.getLineFeed(), std::string(1, '\x0A'));
    EXPECT_EQ(xml.getVersion(), "1.0");
    EXPECT_EQ(xml.getMode(), 4);
    EXPECT_EQ(xml.toString(),
              "className=[orva3::data::DataXml], fullPathName=[], fileName=[], attribute=[128], "
              "size=[0], mode=[4], domain=[], owner=[], group=[], TimeSTamp=[" +
                  CLEARED_TIMES + "], encoding=[shift_jis], lineFeed=[\n], version=[1.0]");

    xml.setFullPathName("C:\\data\\cnf\\config.xml");
    xml.setEncoding("UTF-8");
    xml.setVersion("1.1");
    // clear brings back the XML defaults and leaves the path, so a record can be reset and still
    // name its file.
    xml.clear();
    EXPECT_EQ(xml.getFullPathName(), "C:\\data\\cnf\\config.xml");
    EXPECT_EQ(xml.getEncoding(), "shift_jis");
    EXPECT_EQ(xml.getVersion(), "1.0");
}

// The flags are seen true before clear, so finding them false afterwards is the work of clear and
// not of the setters having had no effect.
TEST(DataFileSecurityRecord, ClearResetsNamesTypeAndFlags)
{
    DataFileSecurity entry;
    EXPECT_EQ(entry.getAccount(), "");
    EXPECT_FALSE(entry.isReadData());
    EXPECT_FALSE(entry.isWriteData());
    EXPECT_FALSE(entry.isExecute());
    entry.setAccount("alice");
    entry.setDomain("host");
    entry.setAceType(1);
    entry.setReadData(true);
    entry.setWriteData(true);
    entry.setExecute(true);
    EXPECT_TRUE(entry.isReadData());
    EXPECT_TRUE(entry.isWriteData());
    EXPECT_TRUE(entry.isExecute());
    entry.clear();
    EXPECT_EQ(entry.getAccount(), "");
    EXPECT_FALSE(entry.isReadData());
    EXPECT_FALSE(entry.isWriteData());
    EXPECT_FALSE(entry.isExecute());
}
