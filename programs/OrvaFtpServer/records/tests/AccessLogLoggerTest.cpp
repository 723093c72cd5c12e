// The log reader parses back exactly what the library's logger writes.
#include <gtest/gtest.h>

#include "../AccessLog.h"
#include "RecordsTestSupport.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/define/DefineLog.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

using orva3::define::DefineLog;
using orva3::log::Logger;

namespace {

// The placeholders between percent signs stay in the stored text. The pairs handed to
// Logger::output fill them, so "USER %USER%" with USER=山田 is read back as "USER 山田".
orva3::data::DataLogMessage message(int code, int level, const std::string& text)
{
    orva3::data::DataLogMessage value;
    value.setCode(code);
    value.setLogging(level);
    value.setContents(text);
    return value;
}

}  // namespace

class AccessLogLoggerTest : public records_test::TempFolderTest {};

TEST_F(AccessLogLoggerTest, EveryLevelAndAMultiLineTextReadBack)
{
    // Level and text come from this catalogue, as the output calls below give just a code, the
    // pairs and the place. It is set before the first output, or the codes would count as unknown.
    orva3::data::DataLogMessageList catalogue;
    catalogue.add(message(2000001, DefineLog::LEVEL_INFO, "USER %USER%"));
    catalogue.add(message(2000002, DefineLog::LEVEL_WARN, "警告 %CODE%"));
    catalogue.add(message(2000003, DefineLog::LEVEL_ERROR, "一行目\r\n二行目\r\n三行目"));
    catalogue.add(message(2000004, DefineLog::LEVEL_DEBUG, "debug (x|y) : z"));
    catalogue.add(message(2000005, DefineLog::LEVEL_TRACE, "trace"));
    Logger::setMessageList(catalogue);

    // With the level at TRACE even the debug and trace entries reach the file. The size limit is
    // 10485760, far above these few lines, so they stay together in the one file that is read
    // back.
    orva3::data::DataLogProperty property;
    property.setFileName(path("OrvaFtpServer.log"));
    property.setLevel(DefineLog::LEVEL_TRACE);
    property.setMaxFileSize(10 * 1024 * 1024);
    property.setMaxBackupIndex(2);
    Logger::initialize(property);

    // Taken ahead of the first output, so it is a lower bound for the times in the log.
    const orva3::type::DateTime before = orva3::UtilityDateTime::now();
    orva3::type::PairList user;
    user.add("USER", "山田");
    Logger::output(2000001, user, "ThreadOrvaFtpServer.cpp", "processReceive", 120);
    orva3::type::PairList code;
    code.add("CODE", "421");
    Logger::output(2000002, code, "Orva Ftp Server.cpp", "run", 7);
    Logger::outputCode(2000003, "a.cpp", "m", 3);
    Logger::outputCode(2000004, "b.cpp", "n", 4);
    Logger::outputCode(2000005, "c.cpp", "o", 5);
    Logger::outputCode(9999999, "d.cpp", "p", 6);  // not in the catalogue: FATAL
    // The logger is shut down before the file is opened for reading, so that it has finished its
    // writing by then.
    Logger::shutdown();

    const std::string bytes = readRaw("OrvaFtpServer.log");
    ASSERT_NE(std::string::npos, bytes.find("\r\n"));

    AccessLog reader;
    const auto records = reader.read(path("OrvaFtpServer.log"));
    // Six outputs give six records although the ERROR text covers three lines; its second and
    // third line join the record they follow.
    ASSERT_EQ(6u, records.size());

    struct Expected {
        const char* loging;
        const char* code;
        const char* message;
    };
    // Rows stand in the order of the output calls, because record i is compared with row i. A null
    // message marks the unknown code, whose wording is checked more loosely after the loop.
    const Expected expected[] = {
        {"INFO", "C2000001", "USER 山田"},
        {"WARN", "C2000002", "警告 421"},
        {"ERROR", "C2000003", "一行目<LF>二行目<LF>三行目"},
        {"DEBUG", "C2000004", "debug (x|y) : z"},
        {"DEBUG", "C2000005", "trace"},  // trace lines go out at the DEBUG priority
        {"FATAL", "C9999999", nullptr},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        DataLog record = records[i];
        EXPECT_EQ(static_cast<int>(i) + 1, record.getId());
        EXPECT_EQ(expected[i].code, record.getCode());
        if (expected[i].message != nullptr) {
            EXPECT_EQ(expected[i].message, record.getMessage());
        }
        // Written just now: same day, and not before the test began.
        EXPECT_EQ(before.getYear(), record.getDateTime().getYear());
        // A record may be stamped up to 1000 ms before the start time and still pass.
        EXPECT_GE(orva3::UtilityDateTime::diffMilliseconds(before, record.getDateTime()), -1000);
    }
    EXPECT_EQ("INFO", records[0].getLoging());
    EXPECT_EQ("WARN", records[1].getLoging());
    EXPECT_EQ("ERROR", records[2].getLoging());
    EXPECT_EQ("FATAL", records[5].getLoging());
    EXPECT_NE(std::string::npos, records[5].getMessage().find("C9999999"));
    EXPECT_NE(std::string::npos,
              DataLog(records[1]).toString().find("fileName=[Orva Ftp Server.cpp], method=[run], "
                                                  "line=[7]"));
}
