/*
 * Checks how AccessFailure stores the list of failure rules as XML and reads it back, in a
 * temporary folder. Reading adds to the list it is given: rules already there stay in front, maxId
 * changes only when the file has one, and a file that cannot be read changes nothing. Rules keep
 * the ids they have in the file, even repeated ones; append() takes a rule with its id, while
 * add() gives it the next one. CR LF pairs in a message go through a mark in the file.
 */
#include "../AccessFailure.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

using records_test::expectSameDateTime;
using records_test::makeDateTime;

namespace {

const char* const HEAD = "<?xml version=\"1.0\" encoding=\"shift-jis\"?>\r\n";

// Gives nearly every field a value of its own, so that two fields mixed up by the reader or writer
// show. The option stays empty to cover an empty text beside filled ones.
DataFailure fullRule()
{
    DataFailure rule;
    rule.setEnable(true);
    rule.setId(5);
    rule.setName("ダウンロード失敗");
    rule.setCondUserName("山田");
    rule.setCondTime(30);
    rule.setCondIpAddress("192.168.0.1");
    rule.setRequestType(DataFailure::REQUEST_OTHER);
    rule.setMethod("SITE");
    rule.setOption("");
    rule.setResponseType(DataFailure::RESPONSE_REPLY);
    rule.setCode(550);
    rule.setMessage("一行目\r\n二行目");
    rule.setCreateUid(1);
    rule.setCreateDate(makeDateTime(2024, 4, 5, 6, 7, 8, 9));
    rule.setUpdateUid(2);
    rule.setUpdateDate(makeDateTime(2025, 1, 1, 0, 0, 0, 0));
    return rule;
}

}  // namespace

class AccessFailureTest : public records_test::TempFolderTest {
protected:
    // Writes the list and reads it back into a new list.
    DataFailureList roundTrip(const DataFailureList& list)
    {
        AccessFailure writer;
        // EXPECT and not ASSERT: a fatal gtest check returns without a value, which does not
        // compile in a function returning a list.
        EXPECT_TRUE(writer.write(path("failure.xml"), list));
        DataFailureList read;
        AccessFailure reader;
        reader.read(path("failure.xml"), read);
        EXPECT_EQ(XmlReadState::LOADED, reader.getReadState());
        return read;
    }
};

TEST_F(AccessFailureTest, RulesRoundTripInOrderWithTheirIdsAndMaxId)
{
    DataFailureList list;
    list.append(fullRule());
    DataFailure second;
    second.setId(2);
    second.setResponseType(DataFailure::RESPONSE_NONE);
    list.append(second);  // cleared stamps and empty texts
    list.setMaxId(9);

    const DataFailureList read = roundTrip(list);
    EXPECT_EQ(9, read.getMaxId());
    const auto rules = read.getList();
    ASSERT_EQ(2u, rules.size());
    const DataFailure expected = fullRule();
    const DataFailure& got = rules[0];
    EXPECT_TRUE(got.isEnable());
    EXPECT_EQ(5, got.getId());
    EXPECT_EQ(expected.getName(), got.getName());
    EXPECT_EQ(expected.getCondUserName(), got.getCondUserName());
    EXPECT_EQ(30, got.getCondTime());
    EXPECT_EQ("192.168.0.1", got.getCondIpAddress());
    // Compared with a bare number, like the response types below, so that a change to the
    // constants' values fails the test.
    EXPECT_EQ(7, got.getRequestType());
    EXPECT_EQ("SITE", got.getMethod());
    EXPECT_EQ("", got.getOption());
    EXPECT_EQ(0, got.getResponseType());
    EXPECT_EQ(550, got.getCode());
    EXPECT_EQ("一行目\r\n二行目", got.getMessage());
    EXPECT_EQ(1, got.getCreateUid());
    expectSameDateTime(expected.getCreateDate(), got.getCreateDate());
    EXPECT_EQ(2, got.getUpdateUid());
    expectSameDateTime(expected.getUpdateDate(), got.getUpdateDate());

    EXPECT_EQ(2, rules[1].getId());
    EXPECT_FALSE(rules[1].isEnable());
    EXPECT_EQ(1, rules[1].getResponseType());
    EXPECT_EQ(0, rules[1].getCreateDate().getYear());
    EXPECT_EQ(0, rules[1].getUpdateDate().getMonth());
}

TEST_F(AccessFailureTest, FileLayoutMaxIdFirstEnableFirstLineBreaksMarked)
{
    DataFailureList list;
    list.append(fullRule());
    list.setMaxId(5);
    AccessFailure writer;
    ASSERT_TRUE(writer.write(path("failure.xml"), list));
    const std::string file = readRaw("failure.xml");
    EXPECT_LT(file.find("<maxId>5</maxId>"), file.find("<failure "));
    EXPECT_NE(std::string::npos, file.find("id=\"5\""));
    EXPECT_LT(file.find("<isEnable>TRUE</isEnable>"), file.find("<name>"));
    EXPECT_LT(file.find("<code>"), file.find("<message>"));
    EXPECT_LT(file.find("<message>"), file.find("<createUid>"));
    // The mark goes through the writer as text: its ampersand is escaped.
    EXPECT_NE(std::string::npos, file.find("一行目&amp;#xA二行目"));
    EXPECT_NE(std::string::npos, file.find("<option/>"));
    // Date parts are padded to fixed widths: 9 milliseconds become 009.
    EXPECT_NE(std::string::npos, file.find("<createDate>2024/04/05 06:07:08.009</createDate>"));
}

TEST_F(AccessFailureTest, MessageLineBreaksAndTheMarkItself)
{
    struct Case {
        const char* message;
        const char* readBack;
    };
    // An XML parser turns a raw CR LF into one line feed, so the writer puts a mark in place of
    // each pair and the reader turns it back. A message that already holds the mark's text
    // therefore comes back changed, while a lone line feed stays as it is.
    const Case cases[] = {
        {"a\r\nb\r\nc", "a\r\nb\r\nc"},
        {"written &#xA by hand", "written \r\n by hand"},  // the mark turns into CR LF
        {"\r\n", "\r\n"},
        {"lone\nfeed", "lone\nfeed"},
        {"", ""},
    };
    for (const Case& each : cases) {
        DataFailureList list;
        DataFailure rule;
        rule.setMessage(each.message);
        list.append(rule);
        const auto rules = roundTrip(list).getList();
        ASSERT_EQ(1u, rules.size());
        EXPECT_EQ(each.readBack, rules[0].getMessage()) << each.message;
    }
}

TEST_F(AccessFailureTest, EmptyListWritesOnlyMaxId)
{
    DataFailureList list;
    // Stored even with no rule in the list, so numbering can go on from 6 instead of starting
    // again.
    list.setMaxId(6);
    const DataFailureList read = roundTrip(list);
    EXPECT_TRUE(read.getList().empty());
    EXPECT_EQ(6, read.getMaxId());
    EXPECT_EQ(std::string::npos, readRaw("failure.xml").find("<failure "));
}

TEST_F(AccessFailureTest, HandWrittenFileAppendsBehindExistingRules)
{
    writeRaw("failure.xml", std::string(HEAD) +
                                "<failures>"
                                "<failure id=\"2\"><name>x</name><code>421</code>"
                                "<message>m</message></failure>"
                                "<failure><isEnable>true</isEnable></failure>"
                                "<failure id=\"2\"><name>dup</name><bogus>1</bogus></failure>"
                                "</failures>");
    DataFailureList list;
    list.append([] {
        DataFailure kept;
        kept.setId(40);
        return kept;
    }());
    // Set below the id 40 of the rule above, to show at the end which of the two decides the next
    // id.
    list.setMaxId(3);
    AccessFailure reader;
    reader.read(path("failure.xml"), list);
    // No maxId in the file: it keeps its value.
    EXPECT_EQ(3, list.getMaxId());
    const auto rules = list.getList();
    // One rule from before and three from the file: a repeated id 2 is no reason to drop one,
    // where AccessAccount drops a repeated name.
    ASSERT_EQ(4u, rules.size());
    EXPECT_EQ(40, rules[0].getId());
    EXPECT_EQ(2, rules[1].getId());
    EXPECT_EQ(421, rules[1].getCode());
    // Each rule starts cleared: nothing of the rule before leaks in.
    EXPECT_EQ(0, rules[2].getId());
    EXPECT_TRUE(rules[2].isEnable());
    EXPECT_EQ("", rules[2].getName());
    EXPECT_EQ(0, rules[2].getCode());
    EXPECT_EQ("dup", rules[3].getName());
    EXPECT_EQ("", rules[3].getMessage());

    DataFailure next;
    // add() writes the new id into the rule passed to it. The highest id, 40, counts here and not
    // maxId 3, so the result is 41 rather than 4.
    list.add(next);
    EXPECT_EQ(41, next.getId());
}

TEST_F(AccessFailureTest, MaxIdOfTheFileDecidesTheNextId)
{
    // maxId stands between the rules and is applied all the same. It is above the ids 2 and 5, so
    // the next id is 7 + 1 = 8.
    writeRaw("failure.xml", std::string(HEAD) +
                                "<failures><failure id=\"2\"/><maxId>7</maxId>"
                                "<failure id=\"5\"/></failures>");
    DataFailureList list;
    AccessFailure reader;
    reader.read(path("failure.xml"), list);
    DataFailure next;
    list.add(next);
    EXPECT_EQ(8, next.getId());
}

TEST_F(AccessFailureTest, MissingBrokenOrForeignFileLeavesTheListAsItWas)
{
    struct Case {
        const char* name;
        const char* bytes;
        int state;
    };
    const Case cases[] = {
        {"missing.xml", nullptr, XmlReadState::MISSING},
        {"broken.xml", "<failures><failure id=\"1\">", XmlReadState::BROKEN},
        {"account.xml", "<accounts><maxId>3</maxId></accounts>", XmlReadState::BROKEN},
    };
    for (const Case& each : cases) {
        if (each.bytes != nullptr) {
            writeRaw(each.name, each.bytes);
        }
        DataFailureList list;
        DataFailure kept;
        // The first add() to an empty list gives id 1 and raises maxId to 1. Both the rule and
        // that 1 must outlast the failed read, where AccessAccount would empty its list.
        list.add(kept);
        AccessFailure reader;
        reader.read(path(each.name), list);
        EXPECT_EQ(1u, list.getList().size()) << each.name;
        EXPECT_EQ(1, list.getMaxId()) << each.name;
        EXPECT_EQ(each.state, reader.getReadState()) << each.name;
    }
}

TEST_F(AccessFailureTest, WriteIntoAMissingFolderFails)
{
    DataFailureList list;
    AccessFailure writer;
    // As with accounts, a folder that does not exist is not made; the caller learns of it from the
    // false alone.
    EXPECT_FALSE(writer.write(path("no/such/failure.xml"), list));
}
