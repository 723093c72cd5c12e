/*
 * Checks the account record and its stamp base: cleared values, independent copies and the text
 * form. filledAccount() gives a record with its fields set, which the tests then clear, print or
 * copy. The text form masks the password and leaves out both directories and the remark, so
 * comparing two texts is not enough to prove records equal; the tests read those fields one by one
 * as well.
 */
#include "../DataAccount.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

using records_test::makeDateTime;

namespace {

const char* const ZERO_DATE = "0000/00/00 00:00:00.000";

// The numeric fields all differ from each other and from 0, as do the three dates, so a field that
// is skipped or swapped shows up in the text form.
DataAccount filledAccount()
{
    DataAccount account;
    account.setId(7);
    account.setName("山田");
    orva3::type::Password password;
    // Sixty-four equal characters have the length of an encoded SHA-256 digest and are easy to
    // search for in the text form.
    password.encode(std::string(64, 'a'));
    account.setPassword(password);
    account.setPermission(3);
    account.setChangeDate(makeDateTime(2024, 1, 2, 3, 4, 5, 6));
    account.setFailCount(2);
    account.setStatus(1);
    account.setUserDir("\\home\\${user}");
    account.setLoginDir("\\pub");
    account.setRemaker("備考");
    account.setCreateUid(11);
    account.setCreateDate(makeDateTime(2023, 12, 31, 23, 59, 59, 999));
    account.setUpdateUid(12);
    account.setUpdateDate(makeDateTime(2024, 2, 29, 0, 0, 0, 1));
    return account;
}

}  // namespace

class DataAccountTest : public ::testing::Test {
protected:
    void SetUp() override { records_test::useDistributionKeys(); }
};

// An account with no password shows empty brackets, not the row of asterisks, so the text tells
// whether one is set.
TEST_F(DataAccountTest, NewAccountIsClearedAndListsTwelveZeroPairs)
{
    DataAccount account;
    EXPECT_EQ(0, account.getId());
    EXPECT_EQ(0, account.getStatus());
    EXPECT_EQ("", account.getName());
    EXPECT_EQ("", account.getPassword().getStored());
    EXPECT_EQ("", account.getUserDir());
    EXPECT_EQ(0, account.getChangeDate().getYear());
    EXPECT_EQ("className=[DataAccount], id=[0], name=[], password=[], permission=[0], "
              "changeDate=[0000/00/00 00:00:00.000], failCount=[0], status=[0], "
              "createUid=[0], createDate=[0000/00/00 00:00:00.000], updateUid=[0], "
              "updateDate=[0000/00/00 00:00:00.000]",
              account.toString());
}

TEST_F(DataAccountTest, ClearResetsEveryFieldAndStamp)
{
    DataAccount account = filledAccount();
    account.clear();
    DataAccount fresh;
    // Covers the fields that the text form lists. The checks that follow cover the ones it omits,
    // and the stored password, which it never shows as it is.
    EXPECT_EQ(fresh.toString(), account.toString());
    EXPECT_EQ("", account.getUserDir());
    EXPECT_EQ("", account.getLoginDir());
    EXPECT_EQ("", account.getRemaker());
    EXPECT_EQ("", account.getPassword().getStored());
}

TEST_F(DataAccountTest, TextFormHidesPasswordAndLeavesOutDirectoriesAndRemark)
{
    DataAccount account = filledAccount();
    // The four arguments are the separator between pairs, the one between name and value, and the
    // texts before and after a value. Called without them, the pairs read name=[value] with a
    // comma and a space between.
    const std::string text = account.toString("|", ":", "", "");
    EXPECT_EQ("className:DataAccount|id:7|name:山田|password:********|permission:3|"
              "changeDate:2024/01/02 03:04:05.006|failCount:2|status:1|createUid:11|"
              "createDate:2023/12/31 23:59:59.999|updateUid:12|updateDate:2024/02/29 00:00:00.001",
              text);
    EXPECT_EQ(std::string::npos, text.find(std::string(64, 'a')));
    EXPECT_EQ(std::string::npos, text.find("home"));
    EXPECT_EQ(std::string::npos, text.find("備考"));
}

TEST_F(DataAccountTest, BrokenStoredPasswordShowsEmpty)
{
    DataAccount account;
    orva3::type::Password password;
    // Written without encoding, so it cannot be decoded. The text form then shows nothing, as if
    // no password were set, although the stored text is not empty.
    password.setStored("not a stored password");
    account.setPassword(password);
    EXPECT_NE(std::string::npos, account.toString().find("password=[]"));
}

// The caller's object is changed after each setter call; the account must still hold what it was
// given at the time.
TEST_F(DataAccountTest, SettersCopyTheirValues)
{
    DataAccount account;
    orva3::type::Password password;
    password.setStored("first");
    account.setPassword(password);
    password.setStored("second");
    EXPECT_EQ("first", account.getPassword().getStored());

    orva3::type::DateTime date = makeDateTime(2020, 5, 6, 7, 8, 9, 10);
    account.setChangeDate(date);
    date.setYear(1999);
    EXPECT_EQ(2020, account.getChangeDate().getYear());
}

TEST_F(DataAccountTest, CopyAndAssignmentCarryEveryField)
{
    const DataAccount original = filledAccount();
    DataAccount copy(original);
    DataAccount assigned;
    assigned = original;
    for (DataAccount* each : {&copy, &assigned}) {
        EXPECT_EQ(DataAccount(original).toString(), each->toString());
        EXPECT_EQ(original.getPassword().getStored(), each->getPassword().getStored());
        EXPECT_EQ("\\home\\${user}", each->getUserDir());
        EXPECT_EQ("\\pub", each->getLoginDir());
        EXPECT_EQ("備考", each->getRemaker());
    }
}

TEST_F(DataAccountTest, StampBaseListsClassNameAndFourStamps)
{
    // The base on its own: className of the dynamic type, then the stamps.
    struct Stamped : DataRecord {};
    Stamped record;
    // A negative uid is kept and printed as it stands. createDate and updateUid are not set, so
    // they appear with their zero values.
    record.setCreateUid(-4);
    record.setUpdateDate(makeDateTime(2001, 2, 3, 4, 5, 6, 7));
    const std::string text = record.toString(";", "=", "", "");
    EXPECT_NE(std::string::npos, text.find(";createUid=-4;createDate=" + std::string(ZERO_DATE) +
                                           ";updateUid=0;updateDate=2001/02/03 04:05:06.007"));
    // Position 0 means that the class name leads the text. Its value, which depends on the local
    // struct, is not compared.
    EXPECT_EQ(0u, text.find("className="));
}
