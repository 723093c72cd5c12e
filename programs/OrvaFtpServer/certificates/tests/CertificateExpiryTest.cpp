// The certificate's expiry as the status views, /metrics and the daily
// warning count it: whole days left, rounded down on both sides of the
// end, the warning from the last WARNING_DAYS on, and the reminder that
// warns once a day of one certificate and at once of another.
#include <gtest/gtest.h>

#include <string>

#include "../CertificateExpiry.h"

namespace {

constexpr long long NOW = 1800000000;  // 2027-01-15
constexpr long long DAY = CertificateExpiry::DAY_SECONDS;
constexpr long long HOUR = 3600;

orva3::net::TlsCertificate::Info endingAt(long long notAfter, const std::string& fingerprint = "AA:01")
{
    orva3::net::TlsCertificate::Info info;
    info.notAfterSeconds = notAfter;
    info.fingerprint = fingerprint;
    return info;
}

}  // namespace

TEST(CertificateExpiry, DaysLeftAreWholeDaysRoundedDownAndWarnFromTheLastFourteen)
{
    struct Case {
        long long left;  // seconds until the end
        long long days;
        bool warning;
    };
    const Case cases[] = {
        {90 * DAY, 90, false},
        {14 * DAY, 14, false},
        {14 * DAY - 1, 13, true},
        {13 * DAY + 23 * HOUR, 13, true},
        {DAY, 1, true},
        {1, 0, true},
        {0, 0, true},
        {-1, -1, true},
        {-DAY, -1, true},
        {-DAY - 1, -2, true},
    };
    for (const Case& each : cases) {
        const CertificateExpiry::Facts facts = CertificateExpiry::of(endingAt(NOW + each.left), NOW);
        EXPECT_EQ(NOW + each.left, facts.notAfter) << each.left;
        EXPECT_EQ(each.days, facts.daysLeft) << each.left;
        EXPECT_EQ(each.warning, facts.warning) << each.left;
    }
}

TEST(CertificateExpiry, TheReminderWarnsOnceADayOfOneCertificateAndAtOnceOfAnother)
{
    CertificateExpiry::Reminder reminder;
    // Far from its end: due when its last fourteen days begin.
    EXPECT_EQ(16 * DAY, reminder.dueIn(endingAt(NOW + 30 * DAY), NOW));
    EXPECT_EQ(1, reminder.dueIn(endingAt(NOW + 14 * DAY), NOW)) << "a second before its warning is due";

    const orva3::net::TlsCertificate::Info ending = endingAt(NOW + 10 * DAY);
    EXPECT_EQ(0, reminder.dueIn(ending, NOW)) << "never warned of";
    reminder = {ending.fingerprint, NOW};
    EXPECT_EQ(DAY, reminder.dueIn(ending, NOW));
    EXPECT_EQ(HOUR, reminder.dueIn(ending, NOW + DAY - HOUR));
    EXPECT_EQ(0, reminder.dueIn(ending, NOW + DAY)) << "a day after the last warning";
    EXPECT_EQ(0, reminder.dueIn(endingAt(NOW + 10 * DAY, "BB:02"), NOW + HOUR)) << "another certificate";
    EXPECT_EQ(0, reminder.dueIn(endingAt(NOW - DAY, "BB:02"), NOW)) << "one past its end is warned of too";
}
