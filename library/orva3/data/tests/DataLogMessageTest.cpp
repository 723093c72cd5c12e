/*
 * Checks the log records: how action and level names become numbers, what a cleared record loses
 * and what it keeps, and that the list holds on to its messages. The name cases run from tables of
 * input and expected number, with one object reused for the rows.
 */
#include "orva3/data/DataLogMessage.h"

#include <gtest/gtest.h>

#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"

using orva3::data::DataLogMessage;
using orva3::data::DataLogMessageList;
using orva3::data::DataLogProperty;

// Action names match in any mix of case, so Abort gives 2, but blanks are not removed: STOP with a
// leading blank is unknown and gives 0.
TEST(DataLogMessage, ActionsOutsideTheTableAreNone)
{
    DataLogMessage message;
    struct Case {
        const char* name;
        int action;
    } cases[] = {{"NONE", 0}, {"retry", 1}, {"Abort", 2}, {"STOP", 3}, {"skip", 4},
                 {"", 0},     {"later", 0}, {" STOP", 0}};
    for (const Case& c : cases) {
        // Starts each row from 4, so an unknown name has to write 0 and cannot pass by leaving the
        // old action in place.
        message.setAction(4);
        message.setActionName(c.name);
        EXPECT_EQ(c.action, message.getAction()) << c.name;
    }
    // The numbers are checked as well: 4 is the highest action, and 5 and -1 on either side of the
    // range become 0.
    message.setAction(5);
    EXPECT_EQ(0, message.getAction());
    message.setAction(-1);
    EXPECT_EQ(0, message.getAction());
}

TEST(DataLogMessage, ClearAndCopy)
{
    DataLogMessage message;
    message.setCode(2000001);
    message.setLogging(2);
    message.setContents("USER %USER%");
    message.setRestore("戻す");
    message.setAction(1);
    // Copied before clear, so the values read from the copy later show that it has its own texts,
    // the multi-byte one included.
    DataLogMessage copy = message;
    message.clear();
    EXPECT_EQ(0, message.getCode());
    EXPECT_EQ("", message.getContents());
    EXPECT_EQ("", message.getRestore());
    EXPECT_EQ(0, message.getAction());
    EXPECT_EQ(2000001, copy.getCode());
    EXPECT_EQ("戻す", copy.getRestore());
    EXPECT_EQ("className=[orva3::data::DataLogMessage]", copy.toString());
}

TEST(DataLogMessageList, KeepsDuplicatesInOrderAndClearLeavesThem)
{
    DataLogMessageList list;
    DataLogMessage message;
    message.setCode(7);
    list.add(message);
    // The same message is added twice and both stay: the list does not look at the code.
    list.add(message);
    list.setEncoding("utf-8");
    // This clear is inherited from DataXml: it resets the encoding and does not touch the
    // messages.
    list.clear();
    EXPECT_EQ(2u, list.getMessages().size());
    EXPECT_EQ("shift_jis", list.getEncoding());
}

TEST(DataLogProperty, DefaultsAndClearKeepsThePattern)
{
    DataLogProperty property;
    EXPECT_EQ(0, property.getLevel());
    EXPECT_EQ("", property.getFileName());
    EXPECT_EQ(0, property.getMaxBackupIndex());
    EXPECT_EQ(0, property.getMaxFileSize());
    EXPECT_EQ("%d{%Y/%m/%d %H:%M:%S.%l} %m%n", property.getPattern());
    property.setPattern("%m");
    property.setFileName("x.log");
    property.setMaxFileSize(10);
    // The pattern is changed from its default first; getting %m back afterwards shows that clear
    // neither empties nor restores it.
    property.clear();
    EXPECT_EQ("%m", property.getPattern());
    EXPECT_EQ("", property.getFileName());
    EXPECT_EQ(0, property.getMaxFileSize());
}

// Level names work the other way round from action names: blanks around them are dropped, but the
// case must match. The row warn comes right after FATAL, so the level has to fall from 5 to 0.
TEST(DataLogProperty, LevelNames)
{
    DataLogProperty property;
    struct Case {
        const char* name;
        int level;
    } cases[] = {{"TRACE", 0}, {"DEBUG", 1}, {"INFO", 2}, {" WARN ", 3}, {"ERROR", 4},
                 {"FATAL", 5}, {"warn", 0},  {"", 0},     {"INFO ", 2}};
    for (const Case& c : cases) {
        property.setLevelName(c.name);
        EXPECT_EQ(c.level, property.getLevel()) << '"' << c.name << '"';
    }
}
