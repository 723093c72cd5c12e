/*
 * Checks the log level, action and date format constants together with the UtilityLog functions
 * that convert between names and numbers. A level name is trimmed but must match in case, while an
 * action name may be in any case but must have no blanks around it. Unrecognized names give 0 in
 * both conversions, which is TRACE for a level and NONE for an action.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "orva3/UtilityLog.h"
#include "orva3/define/DefineAction.h"
#include "orva3/define/DefineFormat.h"
#include "orva3/define/DefineLog.h"

using orva3::UtilityLog;
using orva3::define::DefineAction;
using orva3::define::DefineFormat;
using orva3::define::DefineLog;

TEST(DefineLog, LevelsRiseWithSeverityAndNamesAreFiveWide)
{
    static_assert(DefineLog::LEVEL_TRACE == 0 && DefineLog::LEVEL_DEBUG == 1);
    static_assert(DefineLog::LEVEL_INFO == 2 && DefineLog::LEVEL_WARN == 3);
    static_assert(DefineLog::LEVEL_ERROR == 4 && DefineLog::LEVEL_FATAL == 5);
    const std::string names[] = {DefineLog::NAME_TRACE, DefineLog::NAME_DEBUG, DefineLog::NAME_INFO,
                                 DefineLog::NAME_WARN, DefineLog::NAME_ERROR, DefineLog::NAME_FATAL};
    const std::string expected[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(names[i], expected[i]);
        EXPECT_EQ(names[i].size(), 5u);
    }
}

TEST(UtilityLog, ToLevelTrimsButKeepsCase)
{
    struct Case {
        std::string name;
        int level;
    };
    // " INFO\r\n" loses its blank and line end and gives 2, while "INFO x" still has text after
    // the name once trimmed, matches no level and gives 0.
    const Case cases[] = {
        {"TRACE", 0}, {"DEBUG", 1}, {"INFO", 2}, {"INFO ", 2}, {" INFO\r\n", 2},
        {"WARN", 3}, {"\tERROR", 4}, {"FATAL", 5},
        // Anything else is TRACE.
        {"info", 0}, {"Warn", 0}, {"WARNING", 0}, {"ERR", 0}, {"", 0}, {"   ", 0},
        {"INFO x", 0}, {"\x93\xFA", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtilityLog::toLevel(c.name), c.level) << '"' << c.name << '"';
    }
}

TEST(UtilityLog, ToLevelNameKeepsTheBlankAndDefaultsToTrace)
{
    EXPECT_EQ(UtilityLog::toLevelName(2), "INFO ");
    EXPECT_EQ(UtilityLog::toLevelName(3), "WARN ");
    for (int outside : {6, -1, 100}) {
        EXPECT_EQ(UtilityLog::toLevelName(outside), "TRACE") << outside;
    }
    // The round trip depends on the trimming in toLevel: level 2 becomes "INFO " with its blank,
    // and that text has to lead back to 2.
    for (int level = 0; level <= 5; ++level) {
        EXPECT_EQ(UtilityLog::toLevel(UtilityLog::toLevelName(level)), level);
    }
}

TEST(UtilityLog, ToActionIgnoresCaseButNotBlanks)
{
    struct Case {
        std::string name;
        int action;
    };
    const Case cases[] = {
        {"NONE", 0}, {"retry", 1}, {"RetRy", 1}, {"ABORT", 2}, {"stop", 3}, {"skip", 4}, {"SKIP", 4},
        {" SKIP", 0}, {"SKIP ", 0}, {"", 0}, {"SKIPPED", 0}, {"ABORT\r\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtilityLog::toAction(c.name), c.action) << '"' << c.name << '"';
    }
}

TEST(UtilityLog, IsActionIsARangeTest)
{
    // Valid numbers run from 0 to ACTION_COUNT - 1, that is 0 to 4; the 5 tested below is the
    // first value past the end.
    for (int number = 0; number < DefineAction::ACTION_COUNT; ++number) {
        EXPECT_TRUE(UtilityLog::isAction(number)) << number;
    }
    for (int number : {5, 7, -1, -100, 1000}) {
        EXPECT_FALSE(UtilityLog::isAction(number)) << number;
    }
}

TEST(DefineAction, NamesInActionOrder)
{
    static_assert(DefineAction::ACTION_NONE == 0 && DefineAction::ACTION_COUNT == 5);
    const std::string expected[] = {"NONE", "RETRY", "ABORT", "STOP", "SKIP"};
    // The action number is the index into names, so the order of the table matters as much as its
    // texts: names[1] has to be RETRY.
    for (int i = 0; i < DefineAction::ACTION_COUNT; ++i) {
        EXPECT_EQ(DefineAction::names[i], expected[i]);
    }
    EXPECT_EQ(DefineAction::NAME_NONE, "NONE");
    EXPECT_EQ(DefineAction::NAME_RETRY, "RETRY");
    EXPECT_EQ(DefineAction::NAME_ABORT, "ABORT");
    EXPECT_EQ(DefineAction::NAME_STOP, "STOP");
    EXPECT_EQ(DefineAction::NAME_SKIP, "SKIP");
}

TEST(DefineFormat, PatternsWriteTheirFixedWidths)
{
    char text[64];
    // The small values show the zero padding: month 3 prints as 03 and 42 milliseconds as 042. The
    // result is 23 characters and a terminating zero, which fits the 64 bytes.
    std::snprintf(text, sizeof text, DefineFormat::PATTERN_DATETIME_MS.c_str(), 2024, 3, 7, 9, 5, 1, 42);
    EXPECT_STREQ(text, "2024/03/07 09:05:01.042");
    std::snprintf(text, sizeof text, DefineFormat::PATTERN_DATETIME.c_str(), 2024, 3, 7, 9, 5, 1);
    EXPECT_STREQ(text, "2024/03/07 09:05:01");
    std::snprintf(text, sizeof text, DefineFormat::PATTERN_DATE.c_str(), 2024, 3, 7);
    EXPECT_STREQ(text, "2024/03/07");
}
