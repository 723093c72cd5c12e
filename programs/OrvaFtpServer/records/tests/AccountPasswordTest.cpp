// AccountPassword's decoy: the hash a login checks when it checks no
// account's costs what an account's costs, and no password matches it.
#include "../AccountPassword.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AccountPassword, TheDecoyCostsWhatAnAccountsHashCostsAndMatchesNothing)
{
    const std::string made = AccountPassword::yescrypt("a password");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(AccountPassword::costOf(made), AccountPassword::decoyCost())
        << "a new account's hash and the decoy are made at the same cost";
    EXPECT_EQ("$y$j9T$", AccountPassword::decoyCost());
    for (const char* guess : {"", "a password", "password", "anonymous@"})
        EXPECT_FALSE(AccountPassword::checkDecoy(guess)) << guess;
    EXPECT_EQ("", AccountPassword::costOf("0123abcd")) << "the old SHA-256 form has no cost field";
}

}  // namespace
