/*
 * Checks how a record turns itself into text, using a small record with one string and one number.
 * The cases cover the default and the caller's separators, repeated calls, calls through the root
 * class, and copies. The class name leads the text and the fields follow in the order in which
 * addProperties adds them.
 */
#include "orva3/data/Data.h"

#include <gtest/gtest.h>

#include <string>

#include "orva3/data/DataFileSecurity.h"

// A record of a program, at global scope as the server's records are.
class RecordOfProgram : public orva3::data::Data {
public:
    RecordOfProgram() { clear(); }

    void addProperties(std::string pairSeparator, std::string keySeparator, std::string valueOpen,
                       std::string valueClose) override
    {
        // The base call comes before the record's own pairs, as in the library's records, so that
        // inherited pairs stand in front.
        Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
        properties_.add("name", name);
        properties_.addInt("count", count);
    }

    void clear() override
    {
        // Values other than empty and zero, so that seeing them in the text proves that the
        // constructor ran clear; the initial 0 of count does not last.
        name = "none";
        count = 7;
    }

    std::string name;
    int count = 0;
};

TEST(DataToString, DefaultTextsGiveClassNameThenFieldsInOrder)
{
    RecordOfProgram record;
    EXPECT_EQ(record.toString(), "className=[RecordOfProgram], name=[none], count=[7]");
    // An empty value keeps its pair.
    record.name = "";
    EXPECT_EQ(record.toString(), "className=[RecordOfProgram], name=[], count=[7]");
}

// The pairs are collected in a member that outlives the call, so a second call must not add to
// those of the first.
TEST(DataToString, RepeatedCallsDoNotRepeatPairs)
{
    RecordOfProgram record;
    const std::string first = record.toString();
    EXPECT_EQ(record.toString(), first);
    EXPECT_EQ(record.toString(), first);
}

TEST(DataToString, SeparatorsAreTheCallersAndNothingIsEscaped)
{
    RecordOfProgram record;
    // The value contains the default separator and closing text. It comes out unchanged, so the
    // text form cannot be split back into fields reliably.
    record.name = "a, b]c";
    EXPECT_EQ(record.toString("", "", "", ""), "classNameRecordOfProgramnamea, b]ccount7");
    EXPECT_EQ(record.toString(" | ", ":", "", ""),
              "className:RecordOfProgram | name:a, b]c | count:7");
    // Only the first text given: the others keep their defaults.
    EXPECT_EQ(record.toString("; "), "className=[RecordOfProgram]; name=[a, b]c]; count=[7]");
}

// An access entry does have fields, but adds none of them to its text.
TEST(DataToString, ARecordWithoutFieldsHasOnePair)
{
    orva3::data::DataFileSecurity entry;
    EXPECT_EQ(entry.toString(" | ", ":", "", ""), "className:orva3::data::DataFileSecurity");
    EXPECT_EQ(entry.toString(), "className=[orva3::data::DataFileSecurity]");
}

TEST(DataToString, ThroughTheRootClass)
{
    RecordOfProgram record;
    orva3::Object& root = record;
    EXPECT_EQ(root.toString(", ", "=", "[", "]"), "className=[RecordOfProgram], name=[none], count=[7]");
    // describe takes the same four texts and gives the same form as toString.
    EXPECT_EQ(root.describe(",", "=", "<", ">"), "className=<RecordOfProgram>,name=<none>,count=<7>");
}

TEST(DataCopy, CopiesTheValueNotTheTextScratch)
{
    RecordOfProgram source;
    source.name = "kept";
    // Fills the source's pair list before it is copied; pairs carried over would appear twice in
    // the copy's text.
    source.toString();
    RecordOfProgram copy(source);
    EXPECT_EQ(copy.name, "kept");
    EXPECT_EQ(copy.toString(), source.toString());
    RecordOfProgram assigned;
    assigned = source;
    EXPECT_EQ(assigned.toString(), "className=[RecordOfProgram], name=[kept], count=[7]");
}
