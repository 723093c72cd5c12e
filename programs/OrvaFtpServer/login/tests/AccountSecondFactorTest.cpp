// A recovery code in place of the second factor's code: taken through the
// records' spender only when the account's record holds it, so that a
// guess asks for no edit; the record the spender reads decides, so that a
// code another login took is refused though a copy still lists it.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "../../records/RecoveryCodes.h"
#include "../../records/TotpKey.h"
#include "../AccountSecondFactor.h"

namespace {

using AccountSecondFactor::Taken;

DataAccount withFactor(const std::string& name, const std::vector<std::string>& digests)
{
    DataAccount account;
    account.setName(name);
    account.limits().totpSecret = TotpKey::make();
    account.limits().totpRecovery = RecoveryCodes::joined(digests);
    return account;
}

class AccountSecondFactorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RecoveryCodes::make(codes, digests));
        ASSERT_TRUE(RecoveryCodes::make(otherCodes, otherDigests));
        // The records as the running server keeps them: the spender's.
        records["holder"] = digests;
        records["other"] = otherDigests;
        AccountSecondFactor::setRecoverySpender(
            [this](const std::string& account, const std::string& code, std::size_t& left) {
                ++asked;
                std::vector<std::string>& held = records[account];
                if (!RecoveryCodes::spend(held, code)) return false;
                left = held.size();
                return true;
            });
    }
    void TearDown() override { AccountSecondFactor::setRecoverySpender(nullptr); }

    std::vector<std::string> codes, digests, otherCodes, otherDigests;
    std::map<std::string, std::vector<std::string>> records;
    int asked = 0;
};

TEST_F(AccountSecondFactorTest, RecoveryCodeTakenOnceFromTheRecord)
{
    // The login's copy of the account, read before any code was taken.
    const DataAccount holder = withFactor("holder", digests);
    const DataAccount older = withFactor("holder", {});
    std::string capitals = "  " + codes[1].substr(0, 5) + codes[1].substr(6);
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    struct Case {
        const char* what;
        const DataAccount& account;
        std::string code;
        Taken taken;
        int asks;  // edits asked of the records so far
    };
    const std::vector<Case> cases = {
        {"the right code", holder, codes[0], Taken::RECOVERY, 1},
        {"the spent code, which the copy still lists", holder, codes[0], Taken::REFUSED, 2},
        {"a wrong code: no edit asked", holder, "aaaaa-bbbbb", Taken::REFUSED, 2},
        {"a code of another account", holder, otherCodes[0], Taken::REFUSED, 2},
        {"a wrong six-digit code", holder, "000000", Taken::REFUSED, 2},
        {"an account of an older file, without codes", older, codes[1], Taken::REFUSED, 2},
        {"another right code, in capitals without its dash", holder, capitals, Taken::RECOVERY, 3},
    };
    for (const Case& each : cases) {
        std::size_t left = 99;
        EXPECT_EQ(each.taken, AccountSecondFactor::take(each.account, each.code, std::time(nullptr), left))
            << each.what;
        EXPECT_EQ(each.asks, asked) << each.what;
        if (each.taken == Taken::RECOVERY) {
            EXPECT_EQ(records["holder"].size(), left) << each.what;
        }
    }
    EXPECT_EQ(RecoveryCodes::COUNT - 2, records["holder"].size());
    EXPECT_EQ(RecoveryCodes::COUNT, records["other"].size());
    EXPECT_EQ(RecoveryCodes::COUNT, AccountSecondFactor::recoveryLeft(holder));
    EXPECT_EQ(0u, AccountSecondFactor::recoveryLeft(older));
}

TEST_F(AccountSecondFactorTest, NoSpenderTakesNoRecoveryCode)
{
    AccountSecondFactor::setRecoverySpender(nullptr);
    std::size_t left = 0;
    EXPECT_EQ(Taken::REFUSED,
              AccountSecondFactor::take(withFactor("holder", digests), codes[0], std::time(nullptr), left));
    EXPECT_EQ(RecoveryCodes::COUNT, records["holder"].size());
}

}  // namespace
