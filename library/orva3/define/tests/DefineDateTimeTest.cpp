/*
 * Checks the date, file and XML constants against literal values written out here. Some numbers
 * are checked with static_assert, which stops the build on a wrong value, while strings and tables
 * are compared when the tests run. The tables are static objects shared by the tests, so the test
 * that runs the date initialization a second time also expects them to come out unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/UtilityDateTime.h"
#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineFile.h"
#include "orva3/define/DefineXml.h"

using orva3::define::DefineDateTime;
using orva3::define::DefineFile;
using orva3::define::DefineXml;

// The tables are indexed from 0 while months count from 1, so the name of month 3 is entry 2,
// "Mar". Comparing whole vectors checks order and length as well as spelling.
TEST(DefineDateTime, MonthTablesNameMonthIndexPlusOne)
{
    const std::vector<std::string> shortNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::vector<std::string> longNames = {"January", "February", "March", "April",
                                                "May", "June", "July", "August",
                                                "September", "October", "November", "December"};
    EXPECT_EQ(DefineDateTime::MONTH_NAMES_SHORT, shortNames);
    EXPECT_EQ(DefineDateTime::MONTH_NAMES_LONG, longNames);
    static_assert(DefineDateTime::MONTH_MIN == 1 && DefineDateTime::MONTH_MAX == 12);
}

TEST(DefineDateTime, MonthNameOutsideTheRangeIsEmpty)
{
    // 1 and 12 are the two ends of the valid range; 0 and 13 are the first values beyond them,
    // where an unchecked index of month - 1 would be -1 or 12, outside the 12 entries.
    EXPECT_EQ(orva3::UtilityDateTime::getMonthName(1), "Jan");
    EXPECT_EQ(orva3::UtilityDateTime::getMonthName(12), "Dec");
    EXPECT_EQ(orva3::UtilityDateTime::getMonthName(0), "");
    EXPECT_EQ(orva3::UtilityDateTime::getMonthName(13), "");
}

TEST(DefineDateTime, DayTablesStartOnSunday)
{
    // Sunday is entry 0 and Saturday entry 6, the same numbering as tm_wday in the C library.
    const std::vector<std::string> english = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // 日 月 火 水 木 金 土 in Shift_JIS.
    const std::vector<std::string> japanese = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                               "\x96\xD8", "\x8B\xE0", "\x93\x79"};
    EXPECT_EQ(DefineDateTime::DAY_NAMES_ENGLISH, english);
    EXPECT_EQ(DefineDateTime::DAY_NAMES_JAPANESE, japanese);
}

TEST(DefineDateTime, HalfDayTextsAndFormatIds)
{
    EXPECT_EQ(DefineDateTime::STRING_AM, "AM");
    EXPECT_EQ(DefineDateTime::STRING_PM, "PM");
    EXPECT_EQ(DefineDateTime::STRING_AM_JAPANESE, "\x8C\xDF\x91\x4F");  // 午前
    EXPECT_EQ(DefineDateTime::STRING_PM_JAPANESE, "\x8C\xDF\x8C\xE3");  // 午後
    static_assert(DefineDateTime::FORMAT_DATETIME_MS == 1);
    static_assert(DefineDateTime::FORMAT_DATETIME == 2);
    static_assert(DefineDateTime::FORMAT_DATE == 3);
    static_assert(DefineDateTime::FORMAT_DEFAULT == DefineDateTime::FORMAT_DATETIME_MS);
}

TEST(DefineDateTime, InitializeAgainLeavesTheSameTables)
{
    DefineDateTime::initialize();
    // An initialize that appended to the tables instead of replacing their contents would show
    // here as 24 months and 14 days.
    EXPECT_EQ(DefineDateTime::MONTH_NAMES_SHORT.size(), 12u);
    EXPECT_EQ(DefineDateTime::MONTH_NAMES_LONG.size(), 12u);
    EXPECT_EQ(DefineDateTime::DAY_NAMES_JAPANESE.size(), 7u);
    EXPECT_EQ(DefineDateTime::DAY_NAMES_ENGLISH.size(), 7u);
    EXPECT_EQ(DefineDateTime::MONTH_NAMES_SHORT.front(), "Jan");
    EXPECT_EQ(DefineDateTime::DAY_NAMES_ENGLISH.back(), "Sat");
}

TEST(DefineFile, LineEndAndPathTexts)
{
    EXPECT_EQ(DefineFile::TEXT_LF, "\n");
    EXPECT_EQ(DefineFile::TEXT_CR, "\r");
    EXPECT_EQ(DefineFile::NEWLINE_LF, "\n");
    EXPECT_EQ(DefineFile::NEWLINE_CRLF, "\r\n");
    EXPECT_EQ(DefineFile::NEWLINE_CR, "\r");
    EXPECT_EQ(DefineFile::TEXT_COLON, ":");
    EXPECT_EQ(DefineFile::TEXT_BACKSLASH, std::string(1, '\x5C'));
    EXPECT_EQ(DefineFile::TEXT_SLASH, "/");
    EXPECT_EQ(DefineFile::TEXT_PERIOD, ".");
}

TEST(DefineFile, ModesResultsAndFlags)
{
    static_assert(DefineFile::MODE_READ == 1 && DefineFile::MODE_WRITE == 2);
    static_assert(DefineFile::MODE_APPEND == 3 && DefineFile::MODE_ALL == 4);
    static_assert(DefineFile::RESULT_OK == 1 && DefineFile::RESULT_FAILED == -1);
    static_assert(DefineFile::RESULT_EXISTS == -2);
    static_assert(DefineFile::READ_EOF == -1 && DefineFile::READ_ERROR == -2);
    // The Win32 share flag values.
    static_assert(DefineFile::SHARE_READ == 1 && DefineFile::SHARE_WRITE == 2);
    static_assert(DefineFile::SHARE_DELETE == 4);
    // 30 is 2 + 4 + 8 + 16, and 510 is the sum of the eight powers of two from 2 to 256, so bit 0
    // belongs to no scan flag.
    EXPECT_EQ(DefineFile::INFO_BASIC, 30);
    EXPECT_EQ(DefineFile::INFO_ALL, 510);
    // Every scan flag is one bit of its own.
    const int flags[] = {DefineFile::INFO_NAME, DefineFile::INFO_ATTRIBUTE, DefineFile::INFO_SIZE,
                         DefineFile::INFO_TIME, DefineFile::INFO_DOMAIN, DefineFile::INFO_OWNER,
                         DefineFile::INFO_GROUP, DefineFile::INFO_SECURITY};
    int seen = 0;
    for (int flag : flags) {
        // Clearing the lowest set bit leaves 0 for a single bit: 8 & 7 is 0, but 6 & 5 is 4. A
        // flag of 0 would pass here too, but then the union below would lack a bit and miss 510.
        EXPECT_EQ(flag & (flag - 1), 0) << flag;
        EXPECT_EQ(seen & flag, 0) << flag;
        seen |= flag;
    }
    EXPECT_EQ(seen, DefineFile::INFO_ALL);
}

TEST(DefineXml, DefaultsOfADocumentDescription)
{
    EXPECT_EQ(DefineXml::DEFAULT_ROOT, "root");
    EXPECT_EQ(DefineXml::DEFAULT_ENCODING, "shift_jis");
    // One LF, not CR LF: the XML files are written with LF line ends.
    EXPECT_EQ(DefineXml::DEFAULT_LINE_FEED, std::string(1, '\n'));
    EXPECT_EQ(DefineXml::DEFAULT_VERSION, "1.0");
}
