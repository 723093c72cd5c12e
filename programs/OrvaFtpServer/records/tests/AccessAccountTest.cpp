/*
 * Checks how AccessAccount turns an account list into XML and back, in a temporary folder. Some
 * tests write a list, look at the raw text and read the file into a second list with a second
 * AccessAccount, so nothing can come from the object that wrote it. Others put hand-made XML on
 * disk to fix what the reader accepts. Reading replaces the list: accounts and maxId held before
 * are gone, even when the file cannot be read, and getReadState() tells how it went.
 */
#include "../AccessAccount.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

using records_test::expectSameDateTime;
using records_test::makeDateTime;

namespace {

const char* const HEAD = "<?xml version=\"1.0\" encoding=\"shift-jis\"?>\r\n";

// Sets name and id only; the other fields keep what a new DataAccount holds, which the tests rely
// on for empty and zero values.
DataAccount account(const std::string& name, int id)
{
    DataAccount value;
    value.setName(name);
    value.setId(id);
    return value;
}

}  // namespace

class AccessAccountTest : public records_test::TempFolderTest {};

TEST_F(AccessAccountTest, EmptyListWritesOnlyMaxId)
{
    DataAccountList list;
    AccessAccount writer;
    ASSERT_TRUE(writer.write(path("account.xml"), list));
    const std::string file = readRaw("account.xml");
    EXPECT_NE(std::string::npos, file.find("<maxId>0</maxId>"));
    // The space after the tag name matters: it keeps the root element accounts from matching.
    EXPECT_EQ(std::string::npos, file.find("<account "));

    DataAccountList read;
    // Filled beforehand, so the checks below show that a file with no accounts and maxId 0
    // replaces the account old and maxId 4.
    read.addLoaded(account("old", 1));
    read.setMaxId(4);
    AccessAccount reader;
    reader.read(path("account.xml"), read);
    EXPECT_EQ(XmlReadState::LOADED, reader.getReadState());
    EXPECT_TRUE(read.getList().empty());
    EXPECT_EQ(0, read.getMaxId());
}

TEST_F(AccessAccountTest, AccountsRoundTripFieldForField)
{
    DataAccountList list;
    DataAccount first = account("山田太郎", 3);
    orva3::type::Password password;
    // 64 equal letters are easy to find again: the file must hold the encoded form and nowhere
    // this text.
    password.encode(std::string(64, 'f'));
    first.setPassword(password);
    first.setPermission(-7);
    first.setChangeDate(makeDateTime(2024, 12, 31, 23, 59, 58, 987));
    first.setFailCount(4);
    first.setStatus(1);
    first.setUserDir("\\users\\${user}");
    // In Shift-JIS the second byte of 表 is 0x5C, the code of the backslash, so handling the path
    // byte by byte could damage it.
    first.setLoginDir("\\表");
    first.setRemaker("備考 <&> \"引用\"");
    first.setCreateUid(1);
    first.setCreateDate(makeDateTime(2001, 2, 3, 4, 5, 6, 7));
    first.setUpdateUid(2);
    first.setUpdateDate(makeDateTime(2002, 3, 4, 5, 6, 7, 8));
    list.addLoaded(first);
    list.addLoaded(account("anonymous", 9));  // empty password, dirs and remark
    // Higher than the ids in the list: maxId is stored on its own and not worked out from the
    // accounts, so 12 and not 9 must come back.
    list.setMaxId(12);

    AccessAccount writer;
    ASSERT_TRUE(writer.write(path("account.xml"), list));
    const std::string file = readRaw("account.xml");
    EXPECT_NE(std::string::npos, file.find("id=\"3\""));
    // From the second account: an empty text is written as an element without content, not left
    // out.
    EXPECT_NE(std::string::npos, file.find("<userDir/>"));
    EXPECT_NE(std::string::npos, file.find("<password/>"));
    EXPECT_NE(std::string::npos, file.find(password.getStored()));
    EXPECT_EQ(std::string::npos, file.find(std::string(64, 'f')));
    EXPECT_LT(file.find("<maxId>"), file.find("<account "));

    DataAccountList read;
    AccessAccount reader;
    reader.read(path("account.xml"), read);
    EXPECT_EQ(12, read.getMaxId());
    const auto accounts = read.getList();
    ASSERT_EQ(2u, accounts.size());
    const DataAccount& got = accounts[0];
    EXPECT_EQ(3, got.getId());
    EXPECT_EQ("山田太郎", got.getName());
    EXPECT_EQ(password.getStored(), got.getPassword().getStored());
    EXPECT_EQ(-7, got.getPermission());
    expectSameDateTime(first.getChangeDate(), got.getChangeDate());
    EXPECT_EQ(4, got.getFailCount());
    EXPECT_EQ(1, got.getStatus());
    EXPECT_EQ("\\users\\${user}", got.getUserDir());
    EXPECT_EQ("\\表", got.getLoginDir());
    EXPECT_EQ("備考 <&> \"引用\"", got.getRemaker());
    EXPECT_EQ(1, got.getCreateUid());
    expectSameDateTime(first.getCreateDate(), got.getCreateDate());
    EXPECT_EQ(2, got.getUpdateUid());
    expectSameDateTime(first.getUpdateDate(), got.getUpdateDate());

    const DataAccount& second = accounts[1];
    EXPECT_EQ("anonymous", second.getName());
    EXPECT_EQ(9, second.getId());
    EXPECT_EQ("", second.getPassword().getStored());
    EXPECT_EQ("", second.getUserDir());
    EXPECT_EQ("", second.getLoginDir());
    EXPECT_EQ("", second.getRemaker());
    EXPECT_EQ(0, second.getChangeDate().getYear());
}

TEST_F(AccessAccountTest, HandWrittenFileFollowsTheReadingRules)
{
    writeRaw("account.xml",
             std::string(HEAD) +
                 "<accounts>"
                 "<account id=\"2\"><name>a</name><changeDate>2020/01/02 03:04:05.006</changeDate>"
                 "<status> 1 </status></account>"
                 "<account><id>5</id><name>b</name><status>yes</status>"
                 "<createDate>2019/07/08</createDate></account>"
                 "<account id=\"7\"><name>a</name></account>"
                 "<account id=\"2\"><name>A</name><name>A2</name></account>"
                 "<other/>"
                 "<maxId>30</maxId>"
                 "</accounts>");
    DataAccountList list;
    AccessAccount reader;
    reader.read(path("account.xml"), list);
    EXPECT_EQ(30, list.getMaxId());  // after the accounts, applied all the same
    const auto accounts = list.getList();
    ASSERT_EQ(3u, accounts.size());  // the second "a" is dropped

    // The first account called a wins, so the id is 2 and not the 7 of the later one.
    EXPECT_EQ(2, accounts[0].getId());
    EXPECT_EQ(1, accounts[0].getStatus());
    EXPECT_EQ(2020, accounts[0].getChangeDate().getYear());

    // No id attribute: 0; an id element is not the id.
    EXPECT_EQ(0, accounts[1].getId());
    // The text yes is no number and gives 0; the account is kept all the same.
    EXPECT_EQ(0, accounts[1].getStatus());
    // The previous account's changeDate does not leak into this one.
    EXPECT_EQ(0, accounts[1].getChangeDate().getYear());
    // A date without a time means midnight.
    expectSameDateTime(makeDateTime(2019, 7, 8, 0, 0, 0, 0), accounts[1].getCreateDate());

    // Same id twice is kept; the last name element wins.
    EXPECT_EQ(2, accounts[2].getId());
    EXPECT_EQ("A2", accounts[2].getName());
}

// A failed read still clears the list, unlike AccessFailure, which leaves its list alone. The
// broken file lacks the closing tag of its root; the last one is well formed but has another root,
// and both count as BROKEN.
TEST_F(AccessAccountTest, MissingBrokenOrForeignFileLeavesTheListEmpty)
{
    struct Case {
        const char* name;
        const char* bytes;
        int state;
    };
    const Case cases[] = {
        {"missing.xml", nullptr, XmlReadState::MISSING},
        {"broken.xml", "<accounts><account id=\"1\"><name>a</name></account>",
         XmlReadState::BROKEN},
        {"failures.xml", "<failures><maxId>3</maxId></failures>", XmlReadState::BROKEN},
    };
    for (const Case& each : cases) {
        if (each.bytes != nullptr) {
            writeRaw(each.name, each.bytes);
        }
        DataAccountList list;
        // Something to lose: without this account and maxId 8 the checks could not tell a cleared
        // list from an untouched one.
        list.addLoaded(account("kept?", 1));
        list.setMaxId(8);
        AccessAccount reader;
        reader.read(path(each.name), list);
        EXPECT_TRUE(list.getList().empty()) << each.name;
        EXPECT_EQ(0, list.getMaxId()) << each.name;
        EXPECT_EQ(each.state, reader.getReadState()) << each.name;
    }
}

TEST_F(AccessAccountTest, WriteIntoAMissingFolderFails)
{
    DataAccountList list;
    AccessAccount writer;
    // The writer does not make the folders of the path; it reports the failure by returning false.
    EXPECT_FALSE(writer.write(path("no/such/account.xml"), list));
}

TEST_F(AccessAccountTest, APolicyIsWrittenAfterTheOriginalFieldsOnlyWhereItLimitsSomething)
{
    DataAccountList list;
    list.addLoaded(account("plain", 1));
    DataAccount partner = account("partner", 2);
    // Two bits, 1 + 32 = 33, which must come back as the same number.
    partner.setPermission(1 | 32);
    // A line feed separates the two rules and has to survive the file, as the limits are compared
    // as a whole after reading.
    partner.limits().folderRules = "/inbox=upload, list\n/pub=none";
    partner.limits().downloadLimit = 100;
    partner.limits().uploadLimit = 1024;
    partner.limits().maxSessions = 2;
    partner.limits().allowFrom = "192.0.2.0/24, 2001:db8::/32";
    // 5 times 2 to the 30th is 5368709120, more than 32 bits hold; the LL makes the shift itself
    // 64 bits wide.
    partner.limits().quotaBytes = 5LL << 30;
    partner.limits().quotaFiles = 1000;
    partner.limits().expires = "2030-12-31";
    partner.limits().requireTls = true;
    list.addLoaded(partner);
    list.setMaxId(2);

    AccessAccount writer;
    ASSERT_TRUE(writer.write(path("account.xml"), list));
    const std::string file = readRaw("account.xml");
    // The account without a policy has the original's fields alone, in
    // their order; the policy follows the stamps.
    const std::string plain = file.substr(file.find("<name>plain</name>"), file.find("</account>") -
                                                                             file.find("<name>plain</name>"));
    EXPECT_EQ(std::string::npos, plain.find("Limit"));
    EXPECT_EQ(std::string::npos, plain.find("quota"));
    EXPECT_EQ(std::string::npos, plain.find("requireTls"));
    EXPECT_LT(plain.find("<remaker"), plain.find("<updateDate"));
    // The searches below start at the partner's name, so elements of the account before it cannot
    // satisfy them.
    const std::size_t second = file.find("<name>partner</name>");
    EXPECT_LT(file.find("<updateDate", second), file.find("<folderRules>", second));
    EXPECT_NE(std::string::npos, file.find("<quotaBytes>5368709120</quotaBytes>", second));
    EXPECT_NE(std::string::npos, file.find("<requireTls>TRUE</requireTls>", second));

    DataAccountList read;
    AccessAccount reader;
    reader.read(path("account.xml"), read);
    const auto accounts = read.getList();
    ASSERT_EQ(2u, accounts.size());
    // Limits absent from the file read as those of a new AccountLimits.
    EXPECT_EQ(AccountLimits(), accounts[0].getLimits());
    EXPECT_EQ(0, accounts[0].getPermission());
    EXPECT_EQ(partner.getLimits(), accounts[1].getLimits());
    EXPECT_EQ(1 | 32, accounts[1].getPermission());
}
