/*
 * Checks a log record through its setters and its one-line text form. A new record, a filled one,
 * a copy and a cleared one are compared mostly by toString. Since that text leaves out the date
 * and time, these are checked separately through getDateTime.
 */
#include "../DataLog.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

TEST(DataLog, NewRecordListsEightPairsWithoutTheDateTime)
{
    DataLog record;
    EXPECT_EQ(0, record.getId());
    EXPECT_EQ(0, record.getDateTime().getYear());
    EXPECT_EQ("className=[DataLog], id=[0], loging=[], code=[], fileName=[], method=[], "
              "line=[0], message=[]",
              record.toString());
}

TEST(DataLog, FilledRecordTextFormCopyAndClear)
{
    DataLog record;
    record.setId(3);
    record.setDateTime(records_test::makeDateTime(2024, 5, 6, 7, 8, 9, 10));
    record.setLoging("INFO");
    record.setCode("C2000001");
    record.setFileName("Server.cpp");
    record.setMethod("run");
    record.setLine(42);
    record.setMessage("一行目<LF>二行目");
    const std::string text = record.toString();
    EXPECT_EQ("className=[DataLog], id=[3], loging=[INFO], code=[C2000001], "
              "fileName=[Server.cpp], method=[run], line=[42], message=[一行目<LF>二行目]",
              text);
    // The year is the only 2024 among the values set, so finding it would mean the date had
    // slipped into the text.
    EXPECT_EQ(std::string::npos, text.find("2024"));

    DataLog copy(record);
    EXPECT_EQ(text, copy.toString());
    EXPECT_EQ(2024, copy.getDateTime().getYear());

    record.clear();
    EXPECT_EQ(DataLog().toString(), record.toString());
    EXPECT_EQ(0, record.getDateTime().getYear());
    EXPECT_EQ(0, record.getDateTime().getMillisecond());
}
