#include "orva3/log/Logger.h"

#include <gtest/gtest.h>

// GCC 12 warns about std::function inside std::regex when the sanitizers
// instrument it; the library code is not involved.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"
#include "orva3/type/PairList.h"

using orva3::data::DataLogMessage;
using orva3::data::DataLogMessageList;
using orva3::data::DataLogProperty;
using orva3::log::Logger;
using orva3::type::PairList;

namespace {

DataLogMessage message(int code, int level, const std::string& contents)
{
    DataLogMessage m;
    m.setCode(code);
    m.setLogging(level);
    m.setContents(contents);
    return m;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The date and time of the pattern, then the line as output built it.
const std::string stamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )";

}  // namespace

// Sets the logger up as the server's start-up does, on a fresh file, and
// takes it down again so that every test starts from nothing.
class LoggerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataLogMessageList list;
        list.add(message(2000001, 2, "USER %USER%"));
        list.add(message(2000002, 0, "trace %A% and %A%"));
        list.add(message(2000003, 4, "no placeholders"));
        list.add(message(2000003, 5, "second of the same code"));
        list.add(message(2000004, 9, "level out of range"));
        list.add(message(2000005, 2, "100%% done"));
        Logger::setMessageList(list);
        start(2, 1048576, 10);
    }
    void TearDown() override
    {
        Logger::shutdown();
        Logger::setSecurityCodes({});
        Logger::setMessageList(DataLogMessageList());
        Logger::setLevel(0);
    }
    void start(int level, int maxFileSize, int maxBackupIndex)
    {
        DataLogProperty property;
        property.setLevel(level);
        property.setFileName(path);
        property.setPattern("%d{%Y/%m/%d %H:%M:%S.%l} %m%n");
        property.setMaxFileSize(maxFileSize);
        property.setMaxBackupIndex(maxBackupIndex);
        Logger::initialize(property);
    }
    std::vector<std::string> lines() { return splitLines(TempFolder::read(path)); }

    TempFolder folder;
    std::string path = folder.file("OrvaFtpServer.log");
};

TEST_F(LoggerFile, LineLayoutFieldByField)
{
    PairList values;
    values.add("user", "alice");
    values.add("IP", "192.0.2.1");
    values.add("port", "21");
    ASSERT_TRUE(Logger::isEnabled(2000001));
    Logger::output(2000001, values, "ThreadSession.cpp", "processReceive", 42);
    auto all = lines();
    ASSERT_EQ(1u, all.size());
    EXPECT_TRUE(std::regex_match(all[0], std::regex(stamp + R"(INFO  C2000001 )"
                                                           R"(ThreadSession\.cpp\(processReceive\|42\) )"
                                                           R"(:USER alice IP=\[192\.0\.2\.1\], port=\[21\])")))
        << all[0];
}

TEST_F(LoggerFile, JapaneseAndPercentTextsGoOutAsTheyAre)
{
    PairList values;
    values.add("file", "表示%s%n.txt");
    Logger::output(2000005, values, "a.cpp", "m", 1);
    Logger::output(2000003, values, "a.cpp", "m", 2);
    auto all = lines();
    ASSERT_EQ(2u, all.size());
    // Client text never acts as a printf format.
    EXPECT_EQ("INFO  C2000005 a.cpp(m|1) :100% done file=[表示%s%n.txt]", all[0].substr(24));
    EXPECT_EQ("ERROR C2000003 a.cpp(m|2) :no placeholders file=[表示%s%n.txt]",
              all[1].substr(24)) << "the first message of a code counts";
}

TEST_F(LoggerFile, UnknownCodeIsAFatalLineWithTheUndefinedText)
{
    PairList values;
    values.add("k", "v");
    ASSERT_TRUE(Logger::isEnabled(99));
    DataLogMessage answer = Logger::output(99, values, "b.cpp", "run", 7);
    EXPECT_EQ(0, answer.getCode());
    EXPECT_EQ(1, values.size()) << "the caller's list is not changed";
    auto all = lines();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("FATAL C0000099 b.cpp(run|7) :メッセージコード(C0000099)は、"
              "メッセージリストに存在しません。 k=[v]",
              all[0].substr(24));
}

TEST_F(LoggerFile, LevelsDecideWhatIsEnabledAndWritten)
{
    Logger::setLevel(3);  // WARN
    EXPECT_FALSE(Logger::isEnabled(2000001));
    EXPECT_TRUE(Logger::isEnabled(2000003));
    EXPECT_TRUE(Logger::isEnabled(2000004)) << "a level of 9 compares as 9";
    Logger::outputCode(2000001, "c.cpp", "m", 1);  // INFO: dropped by log4cpp
    Logger::outputCode(2000004, "c.cpp", "m", 2);  // out of range: fatal
    auto all = lines();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("TRACE C2000004 c.cpp(m|2) :level out of range", all[0].substr(24))
        << "named as toLevelName names 9, written at fatal";

    Logger::setLevel(0);  // TRACE
    EXPECT_TRUE(Logger::isTrace());
    EXPECT_TRUE(Logger::isEnabled(2000002));
    PairList values;
    values.add("a", "once");
    Logger::output(2000002, values, "c.cpp", "m", 3);
    Logger::setLevel(1);
    Logger::trace("not while DEBUG");
    Logger::debug("debug text");
    all = lines();
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("TRACE C2000002 c.cpp(m|3) :trace once and ", all[1].substr(24))
        << "a pair is used up by its first placeholder";
    EXPECT_EQ("debug text", all[2].substr(24));
}

TEST_F(LoggerFile, OutputCodeEmptiesEveryPlaceholder)
{
    DataLogMessage answer = Logger::outputCode(2000001, "d.cpp", "m", 5);
    EXPECT_EQ("USER %USER%", answer.getContents()) << "the stored message, not expanded";
    auto all = lines();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("INFO  C2000001 d.cpp(m|5) :USER ", all[0].substr(24));
}

TEST_F(LoggerFile, FileRollsOverAtItsSizeLimit)
{
    Logger::shutdown();
    start(0, 300, 2);
    for (int i = 0; i < 40; ++i) {
        Logger::outputCode(2000003, "e.cpp", "roll", i);
    }
    ASSERT_TRUE(TempFolder::exists(path + ".1"));
    ASSERT_TRUE(TempFolder::exists(path + ".2"));
    EXPECT_FALSE(TempFolder::exists(path + ".3")) << "two backups are kept";
    EXPECT_LE(TempFolder::read(path).size(), 300u + 100u);
    // log4cpp rolls right after the write that passed the limit, so the
    // newest line closes the current file or, just after a roll, the first
    // backup.
    auto newest = lines();
    if (newest.empty()) {
        newest = splitLines(TempFolder::read(path + ".1"));
    }
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ("ERROR C2000003 e.cpp(roll|39) :no placeholders", newest.back().substr(24));
    for (const std::string& line : splitLines(TempFolder::read(path + ".1"))) {
        EXPECT_TRUE(std::regex_match(line, std::regex(stamp + "ERROR C2000003 .*"))) << line;
    }
}

TEST_F(LoggerFile, ThreadsLogWholeLines)
{
    Logger::setLevel(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                PairList values;
                values.addInt("thread", t);
                Logger::output(2000003, values, "f.cpp", "run", i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    auto all = lines();
    ASSERT_EQ(200u, all.size());
    for (const std::string& line : all) {
        EXPECT_TRUE(std::regex_match(
            line, std::regex(stamp + R"(ERROR C2000003 f\.cpp\(run\|\d+\) :no placeholders thread=\[\d\])")))
            << line;
    }
}

TEST(Logger, Formats)
{
    EXPECT_EQ("C0000000", Logger::formatCode(0));
    EXPECT_EQ("C2000001", Logger::formatCode(2000001));
    EXPECT_EQ("C12345678", Logger::formatCode(12345678));
    EXPECT_EQ("a.cpp(run|12)", Logger::formatLocation("a.cpp", "run", 12));
    std::string longName(5000, 'n');
    EXPECT_EQ(longName + "(m|1)", Logger::formatLocation(longName.c_str(), "m", 1));
}

TEST(Logger, WithoutCatalogueEveryCodeIsUnknownAndEnabled)
{
    Logger::setLevel(5);
    EXPECT_TRUE(Logger::isEnabled(2000001));
    DataLogMessage target;
    target.setCode(42);
    EXPECT_FALSE(Logger::findMessage(2000001, target));
    EXPECT_EQ(42, target.getCode()) << "left untouched";
    // No appender of this logger: composed and handed on, nothing fails.
    Logger::outputCode(2000001, "g.cpp", "m", 1);
    Logger::setLevel(0);
}

// A held run of records goes out as it would have one at a time: the same
// lines, in order, the same rolls at the same records, whatever the size of
// the runs between writes. The reference is written with no hold.
TEST_F(LoggerFile, HeldRecordsRollExactlyAsOneByOne)
{
    auto filesOf = [](const std::string& base) {
        std::vector<std::vector<std::string>> files;
        for (const std::string& name : {base, base + ".1", base + ".2", base + ".3"}) {
            std::vector<std::string> texts;
            if (TempFolder::exists(name)) {
                for (const std::string& line : splitLines(TempFolder::read(name))) {
                    texts.push_back(line.substr(24));
                }
            }
            files.push_back(texts);
        }
        return files;
    };
    auto writeAll = [](std::size_t run) {
        for (int i = 0; i < 60; ++i) {
            if (run > 0 && i % run == 0) Logger::holdRecords();
            PairList values;
            values.add("n", std::string(static_cast<std::size_t>(i % 7) * 5, 'x'));
            Logger::output(2000003, values, "h.cpp", "roll", i);
            if (run > 0 && (i + 1) % run == 0) Logger::releaseRecords();
        }
        Logger::releaseRecords();
    };
    Logger::shutdown();
    start(0, 400, 2);
    writeAll(0);
    const auto reference = filesOf(path);
    ASSERT_FALSE(reference[2].empty()) << "the reference has rolled twice";

    for (std::size_t run : {1u, 2u, 5u, 13u, 60u}) {
        Logger::shutdown();
        TempFolder other;
        const std::string otherPath = other.file("OrvaFtpServer.log");
        DataLogProperty property;
        property.setLevel(0);
        property.setFileName(otherPath);
        property.setPattern("%d{%Y/%m/%d %H:%M:%S.%l} %m%n");
        property.setMaxFileSize(400);
        property.setMaxBackupIndex(2);
        Logger::initialize(property);
        writeAll(run);
        EXPECT_EQ(reference, filesOf(otherPath)) << "runs of " << run;
    }
}

// Held records wait for the release (or the writing of what is held) and
// are then in the file, in order; a thread that ends while holding leaves
// none behind.
TEST_F(LoggerFile, HeldRecordsWaitForTheReleaseOrTheThreadsEnd)
{
    Logger::holdRecords();
    Logger::outputCode(2000003, "i.cpp", "first", 1);
    Logger::outputCode(2000005, "i.cpp", "second", 2);
    EXPECT_TRUE(lines().empty());
    Logger::writeHeldRecords();
    ASSERT_EQ(2u, lines().size());
    Logger::outputCode(2000003, "i.cpp", "third", 3);
    EXPECT_EQ(2u, lines().size()) << "still holding after the records were written";
    Logger::releaseRecords();
    Logger::outputCode(2000003, "i.cpp", "fourth", 4);
    auto all = lines();
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ("ERROR C2000003 i.cpp(first|1) :no placeholders", all[0].substr(24));
    EXPECT_EQ("INFO  C2000005 i.cpp(second|2) :100% done", all[1].substr(24));
    EXPECT_EQ("ERROR C2000003 i.cpp(third|3) :no placeholders", all[2].substr(24));
    EXPECT_EQ("ERROR C2000003 i.cpp(fourth|4) :no placeholders", all[3].substr(24));

    std::thread([] {
        Logger::holdRecords();
        Logger::outputCode(2000003, "i.cpp", "ending", 5);
    }).join();
    all = lines();
    ASSERT_EQ(5u, all.size());
    EXPECT_EQ("ERROR C2000003 i.cpp(ending|5) :no placeholders", all[4].substr(24));
}

// As a session writes: 20 runs of 5 records, each run held until its
// release; each record names the thread and its place in the thread.
namespace {
void writeHeldRuns(int thread)
{
    for (int run = 0; run < 20; ++run) {
        Logger::holdRecords();
        for (int i = 0; i < 5; ++i) {
            PairList values;
            values.addInt("thread", thread);
            Logger::output(2000003, values, "j.cpp", "run", run * 5 + i);
        }
        Logger::releaseRecords();
    }
}
}  // namespace

// The journal's lines (standard error, when the server runs as a service)
// wait with the held records and go out with them; threads holding at
// once leave every line whole and each thread's in its order.
TEST_F(LoggerFile, JournalLinesGoOutWithTheirHeldRecords)
{
    int pipeEnds[2];
    ASSERT_EQ(0, ::pipe2(pipeEnds, O_NONBLOCK));
    const int keptError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    const auto drained = [&] {
        std::string text;
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        return text;
    };
    Logger::addStandardError();

    Logger::holdRecords();
    Logger::outputCode(2000003, "i.cpp", "first", 1);
    Logger::outputCode(2000005, "i.cpp", "second", 2);
    const std::string whileHeld = drained();
    Logger::releaseRecords();
    const std::string released = drained();
    Logger::outputCode(2000003, "i.cpp", "third", 3);
    const std::string unheld = drained();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            writeHeldRuns(t);
            // Held when the thread ends: still written.
            Logger::holdRecords();
            Logger::outputCode(2000003, "j.cpp", "ending", t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string together = drained();
    Logger::shutdown();
    ::dup2(keptError, STDERR_FILENO);
    ::close(keptError);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    EXPECT_EQ("", whileHeld);
    EXPECT_EQ("<3>ERROR C2000003 i.cpp(first|1) :no placeholders\n<6>INFO  C2000005 i.cpp(second|2) :100% done\n",
              released);
    EXPECT_EQ("<3>ERROR C2000003 i.cpp(third|3) :no placeholders\n", unheld);
    const std::regex shape(R"(<3>ERROR C2000003 j\.cpp\((?:run\|(\d+)\) :no placeholders thread=\[(\d)\]|ending\|(\d)\) :no placeholders))");
    int next[4] = {0, 0, 0, 0};
    int ended = 0;
    std::istringstream lines(together);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        if (match[3].matched) {
            ++ended;
            continue;
        }
        const int thread = std::stoi(match[2]);
        EXPECT_EQ(next[thread], std::stoi(match[1])) << line;
        next[thread] = std::stoi(match[1]) + 1;
    }
    EXPECT_EQ(4, ended);
    for (int count : next) EXPECT_EQ(100, count);
}

// Threads holding at once: every line whole, each thread's lines in its
// order, and a thread's held run not broken by another's.
TEST_F(LoggerFile, HoldingThreadsKeepTheirRunsTogether)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            writeHeldRuns(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    auto all = lines();
    ASSERT_EQ(400u, all.size());
    const std::regex shape(stamp + R"(ERROR C2000003 j\.cpp\(run\|(\d+)\) :no placeholders thread=\[(\d)\])");
    int next[4] = {0, 0, 0, 0};
    for (std::size_t index = 0; index < all.size(); ++index) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(all[index], match, shape)) << all[index];
        const int number = std::stoi(match[1].str());
        const int thread = std::stoi(match[2].str());
        EXPECT_EQ(next[thread], number) << "thread " << thread << " in order";
        next[thread] = number + 1;
        if (number % 5 != 0) {
            std::smatch before;
            ASSERT_TRUE(std::regex_match(all[index - 1], before, shape));
            EXPECT_EQ(thread, std::stoi(before[2].str())) << "a held run stays together";
        }
    }
}

// Threads write without a lock they share and the file rolls over under
// them many times: every record is in one of the files, whole, once, and
// each thread's records are in its order from the oldest file to the file
// itself.
TEST_F(LoggerFile, ThreadsWritingWhileTheFileRollsLoseNoRecord)
{
    Logger::shutdown();
    constexpr int THREADS = 8;
    constexpr int RECORDS = 400;
    constexpr int BACKUPS = 99;
    start(0, 8192, BACKUPS);
    // A writer that meets the limit while another thread rolls leaves the
    // roll to it and writes on into the old file, so a roller held off the
    // processor makes one file large and the rolls few: the writers go on
    // (up to twice as long) until the file has rolled over five times.
    std::atomic<bool> rolledEnough{false};
    int written[THREADS] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &rolledEnough, &written, this] {
            for (int i = 0; i < 2 * RECORDS && (i < RECORDS || !rolledEnough.load()); ++i) {
                // Runs of three held records between the single ones.
                if (i % 4 == 1) Logger::holdRecords();
                PairList values;
                values.addInt("thread", t);
                Logger::output(2000003, values, "r.cpp", "run", i);
                if (i % 4 == 3) {
                    Logger::releaseRecords();
                    if (!rolledEnough.load()) rolledEnough = TempFolder::exists(path + ".05");
                }
                written[t] = i + 1;
            }
            Logger::releaseRecords();
        });
    }
    for (std::thread& thread : threads) thread.join();
    int records = 0;
    for (int count : written) records += count;
    Logger::shutdown();
    std::vector<std::string> all;
    ASSERT_FALSE(TempFolder::exists(path + "." + std::to_string(BACKUPS))) << "no record was rolled away";
    for (int backup = BACKUPS - 1; backup >= 0; --backup) {
        std::string name = path;
        if (backup > 0) name += (backup < 10 ? ".0" : ".") + std::to_string(backup);
        if (!TempFolder::exists(name)) continue;
        for (const std::string& line : splitLines(TempFolder::read(name))) all.push_back(line);
    }
    ASSERT_TRUE(TempFolder::exists(path + ".05")) << "the file rolled over many times";
    EXPECT_EQ(static_cast<std::size_t>(records), all.size());
    const std::regex shape(stamp + R"(ERROR C2000003 r\.cpp\(run\|(\d+)\) :no placeholders thread=\[(\d)\])");
    int next[THREADS] = {};
    for (const std::string& line : all) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        const int thread = std::stoi(match[2].str());
        EXPECT_EQ(next[thread], std::stoi(match[1].str())) << "thread " << thread;
        next[thread] = std::stoi(match[1].str()) + 1;
    }
}

// A value's control bytes never reach the file raw, so no client's text
// breaks a record into lines or sends a terminal sequence to whoever reads
// the log with cat or less -R; nor does a byte or character a strict
// Shift_JIS reader cannot read (iconv -f SHIFT_JIS reads every log to its
// end). Shift_JIS pairs (with their 0x5C trail byte), half-width katakana
// and a backslash go out as they are, and so does the catalogue's own
// text. Keys and values that no placeholder takes are escaped alike.
TEST_F(LoggerFile, ValuesHaveTheirControlBytesEscaped)
{
    struct Case {
        std::string value;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {"\x1B[0mred\x1B[m", "\\x1B[0mred\\x1B[m"},
        {"two\r\nlines", "two\\x0D\\x0Alines"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7F", "del\\x7F"},
        {"\x1F\x20~", "\\x1F ~"},
        {"表示\\x41 \xB1", "表示\\x41 \xB1"},
        {"lone \x80 cut \xFC", "lone \\x80 cut \\xFC"},
        {"JIS X 0213 \x85\x7E, NEC \x87\x40", "JIS X 0213 \\u+00E9, NEC \\u+2460"},
    };
    for (const Case& c : cases) {
        PairList values;
        values.add("USER", c.value);
        values.add("K\x1B", c.value);
        Logger::output(2000001, values, "k.cpp", "m", 1);
    }
    auto all = lines();
    ASSERT_EQ(std::size(cases), all.size()) << "one line a record";
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ("INFO  C2000001 k.cpp(m|1) :USER " + cases[i].shown + " K\\x1B=[" + cases[i].shown + "]",
                  all[i].substr(24));
    }
}

// Records of the security codes go to the security log too, in the same
// form; the others to the log alone, and the level holds for both. A held
// run writes each file its own records, in order.
TEST_F(LoggerFile, SecurityRecordsAlsoGoToTheSecurityLog)
{
    const std::string securityPath = folder.file("OrvaFtpSecurity.log");
    Logger::setSecurityCodes({2000003, 2000005, 2000099});
    DataLogProperty property;
    property.setLevel(2);
    property.setFileName(securityPath);
    property.setPattern("%d{%Y/%m/%d %H:%M:%S.%l} %m%n");
    property.setMaxFileSize(1048576);
    property.setMaxBackupIndex(2);
    Logger::initializeSecurity(property);
    EXPECT_TRUE(Logger::isSecurity(2000003));
    EXPECT_TRUE(Logger::isSecurity(2000005));
    EXPECT_FALSE(Logger::isSecurity(2000001));
    EXPECT_FALSE(Logger::isSecurity(2000099)) << "a code missing from the catalogue is an undefined record";

    Logger::holdRecords();
    PairList values;
    values.add("USER", "mallory");
    Logger::output(2000001, values, "s.cpp", "m", 1);
    Logger::outputCode(2000003, "s.cpp", "m", 2);
    Logger::outputCode(2000005, "s.cpp", "m", 3);
    Logger::output(2000001, values, "s.cpp", "m", 4);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(TempFolder::read(securityPath).empty());
    Logger::releaseRecords();
    Logger::setLevel(3);  // WARN: the INFO record goes nowhere, the ERROR one to both
    Logger::outputCode(2000005, "s.cpp", "m", 5);
    Logger::outputCode(2000003, "s.cpp", "m", 6);

    std::vector<std::string> main;
    for (const std::string& line : lines()) main.push_back(line.substr(24));
    std::vector<std::string> security;
    for (const std::string& line : splitLines(TempFolder::read(securityPath))) security.push_back(line.substr(24));
    const std::vector<std::string> expectedMain = {
        "INFO  C2000001 s.cpp(m|1) :USER mallory",
        "ERROR C2000003 s.cpp(m|2) :no placeholders",
        "INFO  C2000005 s.cpp(m|3) :100% done",
        "INFO  C2000001 s.cpp(m|4) :USER mallory",
        "ERROR C2000003 s.cpp(m|6) :no placeholders",
    };
    const std::vector<std::string> expectedSecurity = {
        "ERROR C2000003 s.cpp(m|2) :no placeholders",
        "INFO  C2000005 s.cpp(m|3) :100% done",
        "ERROR C2000003 s.cpp(m|6) :no placeholders",
    };
    EXPECT_EQ(expectedMain, main);
    EXPECT_EQ(expectedSecurity, security);
}
