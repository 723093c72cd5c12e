// The web client's logins against changes of the account's second factor:
// the changing login goes on (its enrolment done, the factor proven or
// not), every other login of the same account ends, other accounts' stay.
#include <gtest/gtest.h>

#include <string>

#include "orva3/webdav/WebLogins.h"

using orva3::webdav::WebLogins;

TEST(WebLoginsTest, ASecondFactorChangedEndsTheAccountsOtherLoginsOnly)
{
    WebLogins logins;
    const std::string mine = logins.add("alice", "pw");
    const std::string other = logins.add("alice", "pw");
    const std::string stranger = logins.add("bob", "pw", true);
    WebLogins::Login found;
    ASSERT_TRUE(logins.find(stranger, found));
    EXPECT_TRUE(found.factorProven);

    EXPECT_TRUE(logins.setEnrolling(mine, "KEY"));
    EXPECT_FALSE(logins.setEnrolling("no-such-cookie", "KEY"));
    ASSERT_TRUE(logins.find(mine, found));
    EXPECT_EQ("KEY", found.enrolling);
    ASSERT_TRUE(logins.find(other, found));
    EXPECT_EQ("", found.enrolling) << "an enrolment is its own login's";

    logins.secondFactorChanged(mine, true);
    ASSERT_TRUE(logins.find(mine, found));
    EXPECT_TRUE(found.factorProven);
    EXPECT_EQ("", found.enrolling);
    EXPECT_EQ("pw", found.password);
    EXPECT_FALSE(logins.find(other, found));
    EXPECT_TRUE(logins.find(stranger, found));

    const std::string again = logins.add("alice", "pw");
    logins.secondFactorChanged(mine, false);
    ASSERT_TRUE(logins.find(mine, found));
    EXPECT_FALSE(found.factorProven);
    EXPECT_FALSE(logins.find(again, found));
    // A cookie that is no login changes nothing.
    logins.secondFactorChanged("no-such-cookie", true);
    EXPECT_TRUE(logins.find(mine, found));
}
