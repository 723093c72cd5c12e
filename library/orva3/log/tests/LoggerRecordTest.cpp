// A record written straight to the log's file (the default layout) is the
// very line log4cpp's own layout writes for it, and making one allocates
// nothing once the thread's buffers have grown.
#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"
#include "orva3/log/Logger.h"
#include "orva3/log/RecordLead.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/type/PairList.h"

#include <win32/codepage.h>

using orva3::data::DataLogMessage;
using orva3::data::DataLogMessageList;
using orva3::data::DataLogProperty;
using orva3::log::Logger;
using orva3::log::RecordLead;
using orva3::log::RecordPlace;
using orva3::log::RecordValue;
using orva3::log::RecordValues;

namespace {

// Allocations made on a thread while it counts them.
thread_local bool counting = false;
std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    if (counting) ++allocations;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

DataLogMessage message(int code, int level, const std::string& contents)
{
    DataLogMessage m;
    m.setCode(code);
    m.setLogging(level);
    m.setContents(contents);
    return m;
}

// One kind of record: its code and values.
struct Kind {
    int code;
    std::vector<RecordValue> values;
};

class LoggerRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataLogMessageList list;
        list.add(message(1000004, 2, "%IPADDRESS%:%PORT% %USER% > %METHOD% %CONTENTS%"));
        list.add(message(1000005, 2, "%IPADDRESS%:%PORT% %USER% < %CODE% %MESSAGE%"));
        list.add(message(2000002, 0, "trace %A% and %A%"));
        list.add(message(2000003, 1, "debug %%%A%%%"));
        list.add(message(2000004, 3, "warn 表示 %FILE%"));
        list.add(message(2000005, 4, "error %a%"));
        list.add(message(2000006, 5, "fatal"));
        list.add(message(2000007, 9, "level out of range %X%"));
        Logger::setMessageList(list);
        Logger::setSecurityCodes({2000005});
    }
    void TearDown() override
    {
        Logger::shutdown();
        Logger::setSecurityCodes({});
        Logger::setMessageList(DataLogMessageList());
        Logger::setLevel(0);
    }
    static DataLogProperty property(const std::string& path, const std::string& pattern, int level)
    {
        DataLogProperty made;
        made.setLevel(level);
        made.setFileName(path);
        made.setPattern(pattern);
        made.setMaxFileSize(1048576);
        made.setMaxBackupIndex(2);
        return made;
    }
    // The records' bytes in the log and the security log, written with the
    // pattern at the level; the time stamps cut off the default layout's lines.
    std::vector<std::string> written(const std::string& pattern, int level, const std::vector<Kind>& kinds)
    {
        const std::string log = folder.file("log-" + std::to_string(round));
        const std::string security = folder.file("security-" + std::to_string(round));
        ++round;
        Logger::initialize(property(log, pattern, level));
        Logger::initializeSecurity(property(security, pattern, level));
        int line = 0;
        for (const Kind& kind : kinds) Logger::record(kind.code, RecordValues(kind.values), "t.cpp", "m", ++line);
        Logger::shutdown();
        std::vector<std::string> files;
        for (const std::string& path : {log, security}) {
            std::string text = TempFolder::read(path);
            if (pattern != DEFAULT) {
                files.push_back(text);
                continue;
            }
            // "yyyy/mm/dd hh:mm:ss.mmm " before each line.
            std::string cut;
            std::string::size_type start = 0;
            while (start < text.size()) {
                std::string::size_type end = text.find("\r\n", start);
                if (end == std::string::npos) end = text.size() - 2;
                cut += text.substr(start + 24, end + 2 - start - 24);
                start = end + 2;
            }
            files.push_back(cut);
        }
        return files;
    }

    static constexpr const char* DEFAULT = "%d{%Y/%m/%d %H:%M:%S.%l} %m%n";
    TempFolder folder;
    int round = 0;
};

}  // namespace

TEST_F(LoggerRecord, TheDefaultLayoutWritesWhatLog4cppsLayoutWrites)
{
    const std::vector<Kind> kinds = {
        {1000004, {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "alice"}, {"METHOD", "RETR"},
                   {"CONTENTS", "表示 %s%n.txt"}}},
        {1000005, {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", ""}, {"CODE", "200"},
                   {"MESSAGE", "NOOP command successful"}}},
        {2000002, {{"a", "1"}, {"A", "2"}, {"a", "surplus"}}},
        {2000003, {{"A", "x"}}},
        {2000004, {{"FILE", "line\r\nbreak\x1b[31m"}, {"key\n", "value\t"}}},
        {2000005, {}},
        {2000006, {{"extra", "v"}}},
        {2000007, {{"X", "out of range"}}},
        {-42, {{"k", "v"}}},
        {99, {}},
    };
    // Every level, so that each level's records are kept or dropped alike.
    for (int level = 0; level <= 5; ++level) {
        const std::vector<std::string> straight = written(DEFAULT, level, kinds);
        const std::vector<std::string> layout = written("%m%n", level, kinds);
        EXPECT_EQ(layout, straight) << "level " << level;
        if (level == 0) {
            EXPECT_NE(std::string::npos, straight[0].find("INFO  C1000004 t.cpp(m|1) :192.0.2.1:50123 alice > "
                                                          "RETR 表示 %s%n.txt\r\n"))
                << straight[0];
            EXPECT_NE(std::string::npos, straight[0].find("FATAL C-000042 t.cpp(m|9) :")) << straight[0];
            EXPECT_EQ("ERROR C2000005 t.cpp(m|6) :error \r\n", straight[1]) << "the security log";
        }
    }
}

TEST_F(LoggerRecord, ARecordAllocatesNothingOnceTheBuffersHaveGrown)
{
    Logger::initialize(property(folder.file("OrvaFtpServer.log"), DEFAULT, 2));
    Logger::initializeSecurity(property(folder.file("OrvaFtpSecurity.log"), DEFAULT, 2));
    const std::vector<RecordValue> command = {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "alice"},
                                              {"METHOD", "SIZE"}, {"CONTENTS", "a-rather-long-file-name.bin"}};
    const std::vector<RecordValue> reply = {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "alice"},
                                            {"CODE", "213"}, {"MESSAGE", "1024"}};
    static RecordPlace received(1000004, "ThreadOrvaFtpServer", "processReceive", 270, {"METHOD", "CONTENTS"});
    static RecordPlace sent(1000005, "ThreadOrvaFtpServer", "processSend", 295, {"CODE", "MESSAGE"});
    RecordLead lead;
    lead.set(RecordValues(command.data(), 3));
    const std::string_view commandValues[] = {"SIZE", "a-rather-long-file-name.bin"};
    const std::string_view replyValues[] = {"213", "1024"};
    // As a session works: each command's records held until its reply.
    const auto session = [&](int commands) {
        for (int i = 0; i < commands; ++i) {
            Logger::holdRecords();
            Logger::record(lead, received, commandValues);
            Logger::record(lead, sent, replyValues);
            Logger::record(1000004, RecordValues(command), "ThreadOrvaFtpServer", "processReceive", 269);
            Logger::record(1000005, RecordValues(reply), "ThreadOrvaFtpServer", "processSend", 294);
            Logger::record(2000005, RecordValues(reply), "ThreadOrvaFtpServer", "processSend", 294);
            Logger::releaseRecords();
            Logger::record(1000005, RecordValues(reply), "ThreadOrvaFtpServer", "processSend", 300);
        }
    };
    session(10);
    allocations = 0;
    counting = true;
    session(1000);
    counting = false;
    EXPECT_EQ(0, allocations.load());
}

TEST_F(LoggerRecord, EachRecordsHeadNamesItsOwnPlaceAndLevel)
{
    // Places that share a code and a line, lines whose heads a thread keeps
    // side by side, a name rewritten in place between two records, and the
    // catalogue's level changed under one place.
    const std::string path = folder.file("heads.log");
    Logger::initialize(property(path, "%m%n", 0));
    char method[] = "first";
    Logger::record(2000006, {}, "a.cpp", method, 7);
    method[0] = 'F';
    Logger::record(2000006, {}, "a.cpp", method, 7);
    Logger::record(2000006, {}, "b.cpp", method, 7);
    Logger::record(2000006, {}, "b.cpp", method, 23);
    Logger::record(2000006, {}, "b.cpp", method, 7);
    Logger::record(2000005, {}, "b.cpp", method, 7);
    DataLogMessageList list;
    list.add(message(2000006, 3, "fatal"));
    Logger::setMessageList(list);
    Logger::record(2000006, {}, "b.cpp", method, 7);
    Logger::shutdown();
    EXPECT_EQ("FATAL C2000006 a.cpp(first|7) :fatal\r\n"
              "FATAL C2000006 a.cpp(First|7) :fatal\r\n"
              "FATAL C2000006 b.cpp(First|7) :fatal\r\n"
              "FATAL C2000006 b.cpp(First|23) :fatal\r\n"
              "FATAL C2000006 b.cpp(First|7) :fatal\r\n"
              "ERROR C2000005 b.cpp(First|7) :error \r\n"
              "WARN  C2000006 b.cpp(First|7) :fatal\r\n",
              TempFolder::read(path));
}

namespace {

// Places of the catalogue's codes, with the keys their lead's records go on
// with: the session's records of a command and a reply, and ones whose
// text uses fewer or more of the values than they give.
RecordPlace commandPlace(1000004, "ThreadOrvaFtpServer", "processReceive", 269, {"METHOD", "CONTENTS"});
RecordPlace replyPlace(1000005, "ThreadOrvaFtpServer", "processSend", 294, {"CODE", "MESSAGE"});
RecordPlace twicePlace(2000002, "t.cpp", "twice", 3, {"A", "A", "B"});
RecordPlace percentPlace(2000003, "t.cpp", "percent", 4, {"a"});
RecordPlace securityPlace(2000005, "t.cpp", "security", 5, {"a", "b"});
RecordPlace unknownPlace(99, "t.cpp", "unknown", 6, {"k"});

// One record a lead writes: the place, the lead's values and the others.
struct Led {
    const RecordPlace* place;
    std::vector<RecordValue> lead;
    std::vector<std::string_view> following;
};

}  // namespace

// A session's lead puts its values into each place's message once, and its
// records are made in place: what it writes is byte for byte what the
// logger writes for all the values given whole, at every level, in both
// encodings, straight or through log4cpp's layout, whatever the values
// hold (control bytes, characters no strict reader reads), when the lead's
// values change between records and when the catalogue is set again.
TEST_F(LoggerRecord, ALeadsRecordsAreThoseOfAllTheirValuesGivenWhole)
{
    const std::vector<RecordValue> session = {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "alice"}};
    const std::vector<RecordValue> renamed = {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "表示\\x85\x7E"}};
    const std::vector<RecordValue> odd = {{"IPADDRESS", "2001:db8::1"}, {"USER", "esc\x1B[31m"}, {"EXTRA", "v"}};
    const std::vector<Led> records = {
        {&commandPlace, session, {"NOOP", ""}},
        {&replyPlace, session, {"200", "NOOP command successful."}},
        {&commandPlace, session, {"RETR", "表示 %s%n.txt"}},
        {&commandPlace, session, {"STOR", "two\r\nlines \x85\x7E"}},
        {&replyPlace, renamed, {"331", "Password required for 表示."}},
        {&commandPlace, renamed, {"PASS", "****"}},
        {&twicePlace, odd, {"1", "2", "3"}},
        {&percentPlace, session, {"x"}},
        {&securityPlace, session, {"one", "two"}},
        {&unknownPlace, session, {"v"}},
        {&replyPlace, session, {"221", "Goodbye."}},
    };
    const auto write = [&](const std::string& pattern, int level, Logger::Encoding encoding, bool led) {
        Logger::setEncoding(encoding);
        const std::string log = folder.file("log-" + std::to_string(round));
        const std::string security = folder.file("security-" + std::to_string(round));
        ++round;
        Logger::initialize(property(log, pattern, level));
        Logger::initializeSecurity(property(security, pattern, level));
        RecordLead lead;
        const std::vector<RecordValue>* leading = nullptr;
        int made = 0;
        for (const Led& led0 : records) {
            if (leading != &led0.lead) {
                lead.set(RecordValues(led0.lead));
                leading = &led0.lead;
            }
            // Halfway, a catalogue set again: the same messages.
            if (++made == 6) SetUp();
            if (led) {
                Logger::record(lead, *led0.place, std::span<const std::string_view>(led0.following));
                continue;
            }
            std::vector<RecordValue> all = led0.lead;
            const auto keys = led0.place->getKeys();
            for (std::size_t i = 0; i < keys.size(); ++i) all.push_back({keys[i], led0.following[i]});
            Logger::record(led0.place->getCode(), RecordValues(all), led0.place->getFileName(),
                           led0.place->getMethodName(), led0.place->getLine());
        }
        Logger::shutdown();
        Logger::setEncoding(Logger::Encoding::SHIFT_JIS);
        std::vector<std::string> files;
        for (const std::string& path : {log, security}) {
            std::string text = TempFolder::read(path);
            std::string cut;
            for (std::string::size_type start = 0; start < text.size();) {
                std::string::size_type end = text.find("\r\n", start);
                if (end == std::string::npos) end = text.size() - 2;
                // The time, where the pattern writes one.
                cut += text.substr(start + (pattern == DEFAULT ? 24 : 0), end + 2 - start - (pattern == DEFAULT ? 24 : 0));
                start = end + 2;
            }
            files.push_back(cut);
        }
        return files;
    };
    for (const Logger::Encoding encoding : {Logger::Encoding::SHIFT_JIS, Logger::Encoding::UTF8}) {
        for (int level = 0; level <= 5; ++level) {
            for (const std::string& pattern : {std::string(DEFAULT), std::string("%m%n")}) {
                const std::vector<std::string> whole = write(pattern, level, encoding, false);
                EXPECT_EQ(whole, write(pattern, level, encoding, true))
                    << "level " << level << ", pattern " << pattern << ", UTF-8 " << (encoding == Logger::Encoding::UTF8);
                if (level != 0 || pattern != DEFAULT) continue;
                std::string expected = "INFO  C1000004 ThreadOrvaFtpServer(processReceive|269) :192.0.2.1:50123 alice > "
                                       "STOR two\\x0D\\x0Alines \\u+00E9\r\n";
                if (encoding == Logger::Encoding::UTF8) {
                    std::string utf8;
                    ASSERT_TRUE(win32::cp932::toUtf8(expected, utf8));
                    expected = utf8;
                }
                EXPECT_NE(std::string::npos, whole[0].find(expected)) << whole[0];
            }
        }
    }
}

// A session holds its records while it works on a command: led records made
// in the held buffer, of values of every length around the copies' block
// sizes, plain or with a byte shown otherwise anywhere in them (a record
// begun in place and then given back to the longer way), in both
// encodings, are byte for byte those written one by one with all their
// values given whole, none lost, none split, in their order.
TEST_F(LoggerRecord, HeldLedRecordsOfEveryLengthAreThoseGivenWhole)
{
    const std::vector<RecordValue> session = {{"IPADDRESS", "192.0.2.1"}, {"PORT", "50123"}, {"USER", "alice"}};
    std::vector<std::string> values;
    for (std::size_t length = 0; length <= 40; ++length) {
        values.push_back(std::string(length, 'v'));
        if (length == 0) continue;
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string odd(length, 'v');
            odd[at] = at % 2 == 0 ? '\x1B' : '\x85';
            values.push_back(odd);
        }
    }
    const auto write = [&](Logger::Encoding encoding, bool held) {
        Logger::setEncoding(encoding);
        const std::string log = folder.file("log-" + std::to_string(round));
        const std::string security = folder.file("security-" + std::to_string(round));
        ++round;
        Logger::initialize(property(log, DEFAULT, 2));
        Logger::initializeSecurity(property(security, DEFAULT, 2));
        RecordLead lead;
        lead.set(RecordValues(session));
        if (held) Logger::holdRecords();
        for (const std::string& value : values) {
            // Each value both first and last in its record.
            const std::vector<std::string_view> command = {value, "x"};
            const std::vector<std::string_view> reply = {"200", value};
            if (held) {
                Logger::record(lead, commandPlace, std::span<const std::string_view>(command));
                Logger::record(lead, replyPlace, std::span<const std::string_view>(reply));
                continue;
            }
            for (const auto& [place, following] : {std::pair{&commandPlace, &command}, std::pair{&replyPlace, &reply}}) {
                std::vector<RecordValue> all = session;
                const auto keys = place->getKeys();
                for (std::size_t i = 0; i < keys.size(); ++i) all.push_back({keys[i], (*following)[i]});
                Logger::record(place->getCode(), RecordValues(all), place->getFileName(), place->getMethodName(),
                               place->getLine());
            }
        }
        if (held) Logger::releaseRecords();
        Logger::shutdown();
        Logger::setEncoding(Logger::Encoding::SHIFT_JIS);
        // The records without their time stamps.
        const std::string text = TempFolder::read(log);
        std::vector<std::string> lines;
        for (std::string::size_type start = 0; start < text.size();) {
            const std::string::size_type end = text.find("\r\n", start);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(start + 24, end - start - 24));
            start = end + 2;
        }
        return lines;
    };
    for (const Logger::Encoding encoding : {Logger::Encoding::SHIFT_JIS, Logger::Encoding::UTF8}) {
        const std::vector<std::string> whole = write(encoding, false);
        ASSERT_EQ(whole.size(), values.size() * 2);
        EXPECT_EQ(whole, write(encoding, true)) << "UTF-8 " << (encoding == Logger::Encoding::UTF8);
    }
}
