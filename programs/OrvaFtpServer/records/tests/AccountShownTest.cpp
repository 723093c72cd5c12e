/*
 * Builds accounts and checks what AccountShown makes of them: the fields with their keys and
 * values, the status text, the resolved home folder and the parsed folder rules. Two tests share
 * the account from partner(), which has a password and a broad policy; the last one builds a bare
 * account to see the defaults. SetUp runs before any of them, so useDistributionKeys has been
 * called by the time partner() encodes its password.
 */
#include "../AccountShown.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

using orva3::session::SessionPolicy;

namespace {

DataAccount partner()
{
    DataAccount account;
    account.setName("partner");
    orva3::type::Password password;
    password.encode("secret-of-partner");
    account.setPassword(password);
    // The bits name what is denied, not what is granted: these two come out under deny as "delete,
    // rmdir".
    account.setPermission(SessionPolicy::OP_DELETE | SessionPolicy::OP_RMDIR);
    account.setStatus(0);
    account.setUserDir("/partners/${user}");
    AccountLimits& limits = account.limits();
    limits.folderRules = "/inbox=list,upload";
    limits.downloadLimit = 1024;
    limits.maxSessions = 2;
    limits.allowFrom = "192.0.2.0/24, 2001:db8::/32";
    limits.quotaBytes = 1LL << 30;
    limits.expires = "2027-03-31";
    limits.requireTls = true;
    return account;
}

}  // namespace

class AccountShownTest : public ::testing::Test {
protected:
    void SetUp() override { records_test::useDistributionKeys(); }
};

// Every field an administrator sets, in the table's order, by the command
// line's names, with its value by its row's type.
TEST_F(AccountShownTest, ShowsEveryPolicyFieldByItsOptionsName)
{
    const DataAccount account = partner();
    std::vector<std::pair<std::string, SettingValue>> shown;
    // Copying into pairs lets one comparison cover keys, values and order together.
    for (const AccountShown::Field& field : AccountShown::fields(account)) shown.emplace_back(field.key, field.value);
    // A number goes in the first half of a value and a text in the second, with the other half
    // left at 0 or empty; the true of requireTls becomes 1. Fields that partner() leaves alone are
    // listed too, and ssh-methods then shows both methods instead of an empty text.
    const std::vector<std::pair<std::string, SettingValue>> expected = {
        {"deny", {0, "delete, rmdir"}},
        {"dir", {0, "/partners/${user}"}},
        {"login-dir", {0, ""}},
        {"folder-rule", {0, "/inbox=list,upload"}},
        {"download-limit", {1024, ""}},
        {"upload-limit", {0, ""}},
        {"max-sessions", {2, ""}},
        {"allow-from", {0, "192.0.2.0/24, 2001:db8::/32"}},
        {"quota-bytes", {1LL << 30, ""}},
        {"quota-files", {0, ""}},
        {"expires", {0, "2027-03-31"}},
        {"require-tls", {1, ""}},
        {"ssh-key", {0, ""}},
        {"ssh-methods", {0, "password,publickey"}},
        {"ssh-steps", {0, ""}},
        {"protocols", {0, ""}},
        {"group", {0, ""}},
        {"storage", {0, ""}},
        {"mount", {0, ""}},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_STREQ(AccountShown::statusText(account), "disabled");
    // The home text has ${user} replaced by the account's name, while the dir field above keeps it
    // as entered.
    EXPECT_EQ(AccountShown::homeText(account), "/partners/partner");
    ASSERT_EQ(AccountShown::folderRules(account).size(), 1u);
    EXPECT_EQ(AccountShown::folderRules(account)[0].allowed, SessionPolicy::OP_LIST | SessionPolicy::OP_UPLOAD);
}

TEST_F(AccountShownTest, NeverShowsThePasswordOrItsHash)
{
    const DataAccount account = partner();
    const std::string stored = account.getPassword().getStored();
    // Searching for an empty text answers position 0, not npos, so with nothing stored the loop
    // below would fail for a misleading reason.
    ASSERT_FALSE(stored.empty());
    for (const AccountShown::Field& field : AccountShown::fields(account)) {
        EXPECT_STRNE(field.row->element, "password");
        EXPECT_EQ(field.value.text.find(stored), std::string::npos) << field.key;
        EXPECT_EQ(field.value.text.find("secret-of-partner"), std::string::npos) << field.key;
    }
}

TEST_F(AccountShownTest, AnAccountWithoutPolicyDeniesNothing)
{
    // The permission is left at 0, and as its bits name denials, the deny field has nothing to
    // list.
    DataAccount account;
    account.setName("plain");
    account.setStatus(1);
    for (const AccountShown::Field& field : AccountShown::fields(account)) {
        if (field.key == "deny") {
            EXPECT_EQ(field.value.text, "");
        }
    }
    EXPECT_STREQ(AccountShown::statusText(account), "enabled");
}
