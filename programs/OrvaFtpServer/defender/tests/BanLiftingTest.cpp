// What a lift by a typed address takes away, as orva-ftpd-admin and the
// admin API lift: the ban of that text, the prefix a client's own address
// lies in, never a ban that has ended or one the text only overlaps.
#include <gtest/gtest.h>

#include "../BanLifting.h"

namespace {

constexpr long long NOW = 2000000000;

const std::vector<Ban> BANS = {
    {"192.0.2.5", NOW - 10, NOW + 600, 1, 7, "ログイン失敗×7"},
    {"198.51.100.0/24", NOW - 10, NOW + 600, 1, 0, "管理者"},
    {"2001:db8:1:2::/64", NOW - 10, NOW + 600, 2, 5, "未ログイン切断×5"},
    {"203.0.113.9", NOW - 900, NOW - 1, 1, 5, "ended: kept for its repeat only"},
};

struct Case {
    const char* given;
    std::vector<std::string> lifted;
};

const Case CASES[] = {
    {"192.0.2.5", {"192.0.2.5"}},
    {"198.51.100.0/24", {"198.51.100.0/24"}},
    {"198.51.100.77", {"198.51.100.0/24"}},          // a client's own address lifts its prefix
    {"198.51.100.0/25", {}},                           // a smaller prefix is no ban's
    {"2001:db8:1:2::99", {"2001:db8:1:2::/64"}},      // an IPv6 client by its /64
    {"2001:0db8:0001:0002::/64", {"2001:db8:1:2::/64"}},  // written otherwise, the same prefix
    {"203.0.113.9", {}},                               // ended already
    {"192.0.2.6", {}},
    {"not-an-address", {}},
    {"", {}},
};

TEST(BanLifting, ALiftTakesTheBansTheTypedAddressNames)
{
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(c.lifted, BanLifting::liftedBy(BANS, c.given, NOW));
    }
}

}  // namespace
