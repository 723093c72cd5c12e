/*
 * Feeds hand-made log bytes to the reader and checks the records and the split lines that come
 * out. Bytes are read in chunks, cut into lines at CR LF, and each line either opens a record or
 * is joined to the one before it with the mark <LF>. An unfinished line is carried over as the
 * rest until its end arrives in a later chunk. Reading also depends on the shared flag
 * isExitConfirmed, which has to be false for records to come back, so the fixture clears it after
 * each test.
 */
#include "../AccessLog.h"

#include <gtest/gtest.h>

#include "../ExitConfirmed.h"
#include "RecordsTestSupport.h"

namespace {

// Builds one finished line with a fixed time. The caller pads the level to five characters, and
// the place has the form file(method|line); "INFO ", "C1", "a.cpp(f|1)" and "one" give "2024/05/06
// 07:08:09.010 INFO  C1 a.cpp(f|1) :one" and CR LF.
std::string logLine(const std::string& level, const std::string& code, const std::string& place,
                    const std::string& message)
{
    return "2024/05/06 07:08:09.010 " + level + " " + code + " " + place + " :" + message + "\r\n";
}

}  // namespace

class AccessLogTest : public records_test::TempFolderTest {
protected:
    // The flag is shared by the whole test program. Clearing it here also covers a test that stops
    // early with the flag still set, which would leave later tests with empty results.
    void TearDown() override
    {
        isExitConfirmed = false;
        TempFolderTest::TearDown();
    }

    // Replaces the log file and reads it with a fresh reader, so a test can call this repeatedly
    // without records left from the last call.
    orva3::container::ArrayList<DataLog> readFile(const std::string& bytes)
    {
        writeRaw("OrvaFtpServer.log", bytes);
        AccessLog reader;
        return reader.read(path("OrvaFtpServer.log"));
    }
};

TEST_F(AccessLogTest, MissingOrEmptyFileGivesNoRecords)
{
    AccessLog reader;
    EXPECT_TRUE(reader.read(path("none.log")).empty());
    EXPECT_TRUE(readFile("").empty());
    // A folder is no log file.
    EXPECT_TRUE(reader.read("C:" + linuxDir_).empty());
}

TEST_F(AccessLogTest, LineIsCutIntoItsFields)
{
    // The file name holds a blank and the message holds parentheses, a bar and a colon of its own,
    // so a cut at just the next blank or colon would give wrong fields.
    const auto records = readFile(logLine("INFO ", "C2000001", "Server Main.cpp(run|42)",
                                          "USER 山田 (a|b) x : y"));
    ASSERT_EQ(1u, records.size());
    DataLog record = records[0];
    EXPECT_EQ(1, record.getId());
    records_test::expectSameDateTime(records_test::makeDateTime(2024, 5, 6, 7, 8, 9, 10),
                                     record.getDateTime());
    EXPECT_EQ("INFO", record.getLoging());
    EXPECT_EQ("C2000001", record.getCode());
    EXPECT_EQ("USER 山田 (a|b) x : y", record.getMessage());
    EXPECT_EQ("className=[DataLog], id=[1], loging=[INFO], code=[C2000001], "
              "fileName=[Server Main.cpp], method=[run], line=[42], "
              "message=[USER 山田 (a|b) x : y]",
              record.toString());
}

TEST_F(AccessLogTest, LevelsOfFiveBytesMatchShorterOnesContinue)
{
    struct Case {
        const char* level;  // as written before the blank
        const char* loging; // null: the line is a continuation
    };
    // The level takes five bytes and a blank must follow. Unpadded "INFO" fills the fifth byte
    // with the blank and then meets the C of the code; "ERRORS" has an S where the blank belongs.
    // Both lines therefore count as plain text.
    const Case cases[] = {
        {"INFO ", "INFO"}, {"WARN ", "WARN"}, {"ERROR", "ERROR"}, {"FATAL", "FATAL"},
        {"TRACE", "TRACE"}, {"DEBUG", "DEBUG"}, {"INFO", nullptr}, {"ERRORS", nullptr},
    };
    for (const Case& each : cases) {
        const std::string line = logLine(each.level, "C1000001", "a.cpp(f|1)", "text");
        // The FATAL record in front gives a refused line something to join, so the two outcomes
        // show as two records or one.
        const auto records = readFile(logLine("FATAL", "C0000001", "first.cpp(f|1)", "first") + line);
        if (each.loging != nullptr) {
            ASSERT_EQ(2u, records.size()) << each.level;
            EXPECT_EQ(each.loging, records[1].getLoging());
            EXPECT_EQ("C1000001", records[1].getCode());
        } else {
            ASSERT_EQ(1u, records.size()) << each.level;
            // The last two bytes, CR LF, are cut off because the line end is not part of the
            // joined text.
            EXPECT_EQ("first<LF>" + line.substr(0, line.size() - 2), records[0].getMessage());
        }
    }
}

TEST_F(AccessLogTest, PlaceMustEndInCloseParenthesisBlankColon)
{
    // Here the blank between the parenthesis and the colon is left out; the third line instead has
    // an x after the parenthesis. Neither opens a record, so both end up whole in the message of
    // the first.
    const std::string bad = "2024/05/06 07:08:09.010 INFO  C1 a.cpp(f|1):no blank";
    const auto records = readFile(logLine("ERROR", "C1", "a.cpp(f|1)", "ok") + bad + "\r\n" +
                                  logLine("ERROR", "C2", "a.cpp(f|1)x", "no") );
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("ok<LF>" + bad + "<LF>" +
                  "2024/05/06 07:08:09.010 ERROR C2 a.cpp(f|1)x :no",
              records[0].getMessage());
}

TEST_F(AccessLogTest, ContinuationLinesJoinTheRecordBeforeThem)
{
    // Text ahead of the first record has nothing to join and is dropped without using up an id, so
    // the first record still gets id 1. The CR LF at the very end is an empty line after "next".
    const auto records = readFile("leading garbage\r\n" +
                                  logLine("INFO ", "C3000001", "a.cpp(f|1)", "line one") +
                                  "line two\r\n"
                                  "line three\r\n" +
                                  logLine("ERROR", "C3000002", "a.cpp(f|2)", "next") +
                                  "\r\n");
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(1, records[0].getId());
    EXPECT_EQ("line one<LF>line two<LF>line three", records[0].getMessage());
    EXPECT_EQ(2, records[1].getId());
    // An empty line adds the mark alone.
    EXPECT_EQ("next<LF>", records[1].getMessage());
}

TEST_F(AccessLogTest, OnlyCrLfEndsALine)
{
    // A lone LF or CR stays in the message as it is, whereas a CR LF would have cut the line and
    // come back as the mark <LF>.
    const auto records = readFile(logLine("INFO ", "C1", "a.cpp(f|1)", "with\nlone\rbreaks"));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("with\nlone\rbreaks", records[0].getMessage());
}

TEST_F(AccessLogTest, UnfinishedLastLineWaitsForItsLineEnd)
{
    const std::string first = logLine("INFO ", "C1", "a.cpp(f|1)", "one");
    const std::string second = "2024/05/06 07:08:09.010 INFO  C2 a.cpp(f|2) :two";
    // The second line is well formed but has no CR LF yet, so it is held back rather than returned
    // half written. Once the two bytes are appended, a new reading from the start gives both
    // records.
    EXPECT_EQ(1u, readFile(first + second).size());
    appendRaw("OrvaFtpServer.log", "\r\n");
    AccessLog reader;
    const auto records = reader.read(path("OrvaFtpServer.log"));
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("two", records[1].getMessage());
}

TEST_F(AccessLogTest, LinesAndCharactersSplitBetweenChunksAreJoined)
{
    // A CR LF pair and a double-byte character across the first chunk's end.
    std::string first = logLine("INFO ", "C1", "a.cpp(f|1)", "");
    first.resize(first.size() - 2);
    // Padding to CHUNK_SIZE - 1 bytes puts the CR on the last byte of the first chunk and the LF
    // on the first byte of the second, for a length of CHUNK_SIZE + 1.
    first += std::string(AccessLog::CHUNK_SIZE - 1 - first.size(), 'x') + "\r\n";
    ASSERT_EQ(static_cast<size_t>(AccessLog::CHUNK_SIZE) + 1, first.size());
    std::string second = logLine("INFO ", "C2", "a.cpp(f|2)", "");
    second.resize(second.size() - 2);
    // The padding brings both lines together to CHUNK_SIZE * 2 - 1 bytes. The two-byte character
    // then has its lead byte at the end of the second chunk and its trail byte at the start of the
    // third.
    second += std::string(AccessLog::CHUNK_SIZE * 2 - first.size() - second.size() - 1, 'y') +
              "表\r\n";
    const auto records = readFile(first + second);
    ASSERT_EQ(2u, records.size());
    // The message begins two bytes after the start of " :", and the CR LF is not counted, so the
    // expected run of x is the line less both parts.
    const size_t messageStart = first.find(" :") + 2;
    EXPECT_EQ(std::string(first.size() - 2 - messageStart, 'x'), records[0].getMessage());
    EXPECT_EQ("表", records[1].getMessage().substr(records[1].getMessage().size() - 2));
}

TEST_F(AccessLogTest, ZeroByteLosesTheRestOfItsChunk)
{
    std::string bytes = logLine("INFO ", "C1", "a.cpp(f|1)", "before");
    bytes += std::string("lost") + '\0' + "lost too\r\n";
    // Filling up to exactly CHUNK_SIZE makes the following CR LF the first bytes of the second
    // chunk. It ends the carried-over "lost", which then joins the record "before".
    bytes += std::string(AccessLog::CHUNK_SIZE - bytes.size(), 'z');
    bytes += "\r\n" + logLine("INFO ", "C2", "a.cpp(f|1)", "after");
    const auto records = readFile(bytes);
    ASSERT_EQ(2u, records.size());
    // The chunk's text ends at "lost"; the next chunk goes on from there.
    EXPECT_EQ("before<LF>lost", records[0].getMessage());
    EXPECT_EQ("after", records[1].getMessage());
}

TEST_F(AccessLogTest, ExitFlagStopsTheReading)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += logLine("INFO ", "C1", "a.cpp(f|1)", "m");
    }
    writeRaw("OrvaFtpServer.log", bytes);
    isExitConfirmed = true;
    AccessLog reader;
    EXPECT_TRUE(reader.read(path("OrvaFtpServer.log")).empty());

    orva3::container::ArrayList<std::string> lines;
    std::string rest = "old";
    // With the flag set no line is handed out, and the rest is emptied as well: neither the "old"
    // that was carried in nor the trailing "c" remains.
    reader.splitLines("a\r\nb\r\nc", lines, rest);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ("", rest);

    isExitConfirmed = false;
    // Stopping leaves no lasting mark on the reader; the same object reads the 100 lines once the
    // flag is cleared.
    EXPECT_EQ(100u, reader.read(path("OrvaFtpServer.log")).size());
}

TEST_F(AccessLogTest, SplitLinesKeepsEmptyLinesAndTheRest)
{
    AccessLog reader;
    orva3::container::ArrayList<std::string> lines;
    std::string rest;
    // The CR at the end stays in the rest, since its LF may be the first byte of the next piece.
    // Cutting it off here would lose a line end split between chunks.
    reader.splitLines("a\r\n\r\nb\r", lines, rest);
    EXPECT_EQ((std::vector<std::string>{"a", ""}), static_cast<std::vector<std::string>&>(lines));
    EXPECT_EQ("b\r", rest);
}
