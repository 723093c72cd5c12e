/*
 * Checks how AccessConfig stores the settings record as XML and reads it back, in a temporary
 * folder. write() answers 1 for success and 0 for failure, read() 0 for a usable file and -1
 * otherwise, with the reason in getReadState(). A read clears the record first, so a setting the
 * file lacks ends up 0, empty or false rather than keeping the caller's value. Several tests
 * preset fields to prove that, and others feed hand-made files to fix how texts become numbers and
 * flags.
 */
#include "../AccessConfig.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

namespace {

const char* const HEAD = "<?xml version=\"1.0\" encoding=\"shift-jis\"?>\r\n";

// Puts the given settings where the reader looks for them: in a config element below the root.
std::string configFile(const std::string& settings, const std::string& root = "application")
{
    return std::string(HEAD) + "<" + root + "><config>" + settings + "</config></" + root + ">\r\n";
}

}  // namespace

class AccessConfigTest : public records_test::TempFolderTest {};

TEST_F(AccessConfigTest, ClearedRecordWritesEveryElementAndReadsBackCleared)
{
    DataConfig cleared;
    AccessConfig writer;
    EXPECT_EQ(1, writer.write(path("config.xml"), cleared));
    const std::string file = readRaw("config.xml");
    // XML allows nothing, not even a space, before the declaration.
    EXPECT_EQ(0u, file.find("<?xml"));
    EXPECT_NE(std::string::npos, file.find("shift-jis"));
    EXPECT_NE(std::string::npos, file.find("\r\n"));
    EXPECT_EQ(std::string::npos, file.find("\n\n"));
    for (const char* element :
         {"<port>0</port>", "<programDir/>", "<dataDir/>", "<rootDir/>",
          "<controlTimeout>0</controlTimeout>", "<dataTimeout>0</dataTimeout>",
          "<userNumber>0</userNumber>", "<initStart>FALSE</initStart>",
          "<initTaskIn>FALSE</initTaskIn>", "<isFailure>FALSE</isFailure>",
          "<confirmClose>FALSE</confirmClose>"}) {
        EXPECT_NE(std::string::npos, file.find(element)) << element;
    }
    // Written in the fixed order.
    EXPECT_LT(file.find("<port>"), file.find("<programDir"));
    EXPECT_LT(file.find("<userNumber>"), file.find("<initStart>"));
    EXPECT_LT(file.find("<isFailure>"), file.find("<confirmClose>"));

    DataConfig read;
    // Not 0, so that the 0 expected below must come from the read.
    read.setPort(5);
    AccessConfig reader;
    EXPECT_EQ(0, reader.read(path("config.xml"), read));
    EXPECT_EQ(XmlReadState::LOADED, reader.getReadState());
    EXPECT_EQ(0, read.getPort());
    EXPECT_EQ("", read.getRootDir());
}

TEST_F(AccessConfigTest, EverySettingRoundTripsWithJapaneseFoldersAndNegatives)
{
    DataConfig config;
    config.setPort(2121);
    config.setProgramDir("C:\\表示\\プログラム");
    config.setDataDir("C:\\データ");
    // Spaces at both ends belong to the text and are kept, while numbers have theirs ignored.
    config.setRootDir("  C:\\データ\\ftproot <&> ");
    // Stored and read as it is, with no range applied on the way.
    config.setControlTimeout(-1);
    config.setDataTimeout(300);
    config.setUserNumber(25);
    config.setInitStart(true);
    config.setInitTaskIn(false);
    config.setFailure(true);
    config.setConfirmClose(true);

    AccessConfig access;
    ASSERT_EQ(1, access.write(path("config.xml"), config));
    // One object reads what it wrote.
    DataConfig read;
    EXPECT_EQ(0, access.read(path("config.xml"), read));
    EXPECT_EQ(2121, read.getPort());
    EXPECT_EQ("C:\\表示\\プログラム", read.getProgramDir());
    EXPECT_EQ("C:\\データ", read.getDataDir());
    EXPECT_EQ("  C:\\データ\\ftproot <&> ", read.getRootDir());
    EXPECT_EQ(-1, read.getControlTimeout());
    EXPECT_EQ(300, read.getDataTimeout());
    EXPECT_EQ(25, read.getUserNumber());
    EXPECT_TRUE(read.isInitStart());
    EXPECT_FALSE(read.isInitTaskIn());
    EXPECT_TRUE(read.isFailure());
    EXPECT_TRUE(read.isConfirmClose());
}

TEST_F(AccessConfigTest, InitialFileCarriesTheTwoFoldersAndClearedRest)
{
    DataConfig initial;
    initial.setProgramDir("C:\\opt\\orva");
    initial.setDataDir("C:\\var\\orva");
    AccessConfig writer;
    ASSERT_EQ(1, writer.write(path("initial.xml"), initial));
    DataConfig read;
    AccessConfig reader;
    EXPECT_EQ(0, reader.read(path("initial.xml"), read));
    EXPECT_EQ("C:\\opt\\orva", read.getProgramDir());
    EXPECT_EQ("C:\\var\\orva", read.getDataDir());
    EXPECT_EQ(0, read.getPort());
    EXPECT_EQ("", read.getRootDir());
    EXPECT_FALSE(read.isConfirmClose());
}

// A file of zero bytes exists and is therefore BROKEN, not MISSING. The root's name is compared
// with its case, so Application is refused as a foreign root.
TEST_F(AccessConfigTest, MissingMalformedAndForeignFilesGiveMinusOneAndAClearedRecord)
{
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        int state;
    };
    const Case cases[] = {
        {"missing.xml", nullptr, XmlReadState::MISSING},
        {"malformed.xml", "<application><config><port>21</port></config>", XmlReadState::BROKEN},
        {"empty.xml", "", XmlReadState::BROKEN},
        {"capital.xml", "<Application><config><port>21</port></config></Application>",
         XmlReadState::BROKEN},
        {"accounts.xml", "<accounts><maxId>0</maxId></accounts>", XmlReadState::BROKEN},
    };
    for (const Case& each : cases) {
        if (each.bytes != nullptr) {
            writeRaw(each.name, each.bytes);
        }
        DataConfig record;
        // Both fields must be wiped although the read fails, so that a caller is not left with
        // values from before.
        record.setPort(21);
        record.setRootDir("C:\\x");
        AccessConfig reader;
        EXPECT_EQ(-1, reader.read(path(each.name), record)) << each.name;
        EXPECT_EQ(each.state, reader.getReadState()) << each.name;
        EXPECT_EQ(0, record.getPort()) << each.name;
        EXPECT_EQ("", record.getRootDir()) << each.name;
    }
}

TEST_F(AccessConfigTest, RootWithoutConfigReadsAsClearedWithZero)
{
    writeRaw("c.xml", std::string(HEAD) + "<application/>");
    DataConfig record;
    record.setPort(21);
    AccessConfig reader;
    // The right root is enough for success; a missing config element only means that no setting is
    // given, and the 21 is cleared all the same.
    EXPECT_EQ(0, reader.read(path("c.xml"), record));
    EXPECT_EQ(0, record.getPort());
}

TEST_F(AccessConfigTest, HandWrittenValuesConvertByTheReadingRules)
{
    struct Case {
        const char* port;
        int expected;
    };
    // Spaces around a number and a plus sign are accepted. The whole text has to be a number: 21a
    // gives 0 and not 21, and read() still reports success.
    const Case ports[] = {{" 2121 ", 2121}, {"+2121", 2121}, {"21a", 0}, {"", 0}, {" ", 0},
                          {"-21", -21}};
    for (const Case& each : ports) {
        writeRaw("c.xml", configFile(std::string("<port>") + each.port + "</port>"));
        DataConfig record;
        AccessConfig reader;
        EXPECT_EQ(0, reader.read(path("c.xml"), record));
        EXPECT_EQ(each.expected, record.getPort()) << "[" << each.port << "]";
    }

    struct Flag {
        const char* text;
        bool expected;
    };
    // The word true counts in upper or lower case. Unlike numbers, flags are not trimmed, so a
    // leading space makes the value false.
    const Flag flags[] = {{"true", true}, {"True", true}, {"TRUE", true}, {"1", false},
                          {"yes", false}, {" TRUE", false}, {"", false}};
    for (const Flag& each : flags) {
        writeRaw("c.xml", configFile(std::string("<initStart>") + each.text + "</initStart>"));
        DataConfig record;
        AccessConfig reader;
        reader.read(path("c.xml"), record);
        EXPECT_EQ(each.expected, record.isInitStart()) << "[" << each.text << "]";
    }
}

TEST_F(AccessConfigTest, LastOfRepeatedElementsWinsAndUnknownOnesAreSkipped)
{
    // Both config elements are read into the same record: the second holds only userNumber, and
    // the port 2121 from the first stays.
    writeRaw("c.xml", std::string(HEAD) +
                          "<application><!-- note --><config><port>21</port><other>9</other>"
                          "<port>2121</port></config><other/>"
                          "<config><userNumber>3</userNumber></config></application>");
    DataConfig record;
    AccessConfig reader;
    EXPECT_EQ(0, reader.read(path("c.xml"), record));
    EXPECT_EQ(2121, record.getPort());
    EXPECT_EQ(3, record.getUserNumber());
}

TEST_F(AccessConfigTest, FailedWriteReportsAndLeavesTheOldFile)
{
    DataConfig config;
    config.setPort(21);
    AccessConfig access;
    ASSERT_EQ(1, access.write(path("config.xml"), config));
    const std::string before = readRaw("config.xml");

    // No such folder.
    EXPECT_EQ(0, access.write(path("missing/config.xml"), config));
    // A folder that cannot be written (the file itself is replaced by rename).
    if (geteuid() != 0) {
        // Without its write bit the folder takes no new file, so the write has to fail. Root is
        // not held back by these bits, hence the test of the user above.
        ASSERT_EQ(0, chmod(linuxDir_.c_str(), 0555));
        config.setPort(2121);
        EXPECT_EQ(0, access.write(path("config.xml"), config));
        // The check above is an EXPECT, which lets the test go on after a failure, so the folder
        // gets its write bit back in that case too.
        chmod(linuxDir_.c_str(), 0755);
        // Still port 21: the failed write of 2121 must not have changed a byte.
        EXPECT_EQ(before, readRaw("config.xml"));
    }
}
