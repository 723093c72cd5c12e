#include "../AccountAdmission.h"

#include <gtest/gtest.h>

namespace {

std::string localDate(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

// The moment an expiry passes is where the login's date comparison turns:
// the second before it is still the last day, the moment itself is not.
TEST(AccountAdmissionTest, ExpiryMomentEndsTheLastDay)
{
    for (const char* expires : {"2026-12-15", "2026-12-31", "2028-02-28", "2027-02-28", "2026-03-29", "2026-10-25"}) {
        const std::time_t moment = AccountAdmission::expiryMoment(expires);
        ASSERT_NE(moment, 0) << expires;
        EXPECT_EQ(localDate(moment - 1), expires);
        EXPECT_FALSE(AccountAdmission::hasExpired(expires, localDate(moment - 1))) << expires;
        EXPECT_TRUE(AccountAdmission::hasExpired(expires, localDate(moment))) << expires;
    }
}

TEST(AccountAdmissionTest, NoExpiryMomentWithoutADate)
{
    for (const char* expires : {"", "2026-12", "2026-12-15x", "never"})
        EXPECT_EQ(AccountAdmission::expiryMoment(expires), 0) << expires;
}
