// The command line's side of the table's row types: each type takes its
// words and refuses the others with status 2 and a message that names the
// field and what it takes, before anything is read. The rows here are of
// the kinds the coming settings need (sizes with K, M, G; address lists;
// choices; folders below the FTP root).
#include "../AdminValues.h"

#include <gtest/gtest.h>

#include "../../OrvaFtpServer/records/SettingChecks.h"
#include "../AdminText.h"

namespace {

const SettingRow QUOTA{.element = "quotaBytes", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1LL << 40,
                       .unit = "bytes", .suffixes = true, .adminKey = "--quota-bytes", .adminName = "the quota"};
const SettingRow ALLOW{.element = "allowFrom", .type = SettingType::LIST, .check = SettingChecks::isPrefix,
                       .checkText = "addresses and prefixes", .adminKey = "--allow-from", .adminName = "the addresses"};
const SettingRow STORE{.element = "store", .type = SettingType::CHOICE, .defaultText = "files",
                       .choices = "files|postgresql", .adminKey = "store", .adminName = "the store"};
const SettingRow HOME{.element = "userDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot,
                      .adminKey = "--dir", .adminName = "the folder"};
const SettingRow TLS{.element = "requireTls", .type = SettingType::SWITCH, .adminKey = "--require-tls",
                     .adminName = "--require-tls"};

// The refusal's status and message, or status 0.
std::pair<int, std::string> refusal(const SettingRow& row, const std::string& word)
{
    try {
        parseValue(row, word);
    } catch (const AdminError& error) {
        return {error.status, error.what()};
    }
    return {0, ""};
}

}  // namespace

TEST(AdminValues, EachTypeTakesItsWords)
{
    EXPECT_EQ(10LL << 20, parseValue(QUOTA, "10M").number);
    EXPECT_EQ(3LL << 30, parseValue(QUOTA, "3g").number);
    EXPECT_EQ(512, parseValue(QUOTA, "512").number);
    EXPECT_EQ(1LL << 40, parseValue(QUOTA, "1024G").number);
    EXPECT_EQ("10.0.0.0/8, 2001:db8::/32", parseValue(ALLOW, "10.0.0.0/8,2001:db8::/32").text);
    EXPECT_EQ("", parseValue(ALLOW, "").text);
    EXPECT_EQ("postgresql", parseValue(STORE, "postgresql").text);
    EXPECT_EQ("/inbox/${user}", parseValue(HOME, "/inbox/${user}").text);
    EXPECT_EQ(1, parseValue(TLS, "yes").number);
    EXPECT_EQ("on", showValue(TLS, parseValue(TLS, "on")));
    EXPECT_EQ("1048576", showValue(QUOTA, parseValue(QUOTA, "1M")));
}

TEST(AdminValues, WordsATypeDoesNotTakeAreBadInputNamingTheFieldAndItsRange)
{
    struct Case {
        const SettingRow& row;
        const char* word;
        const char* named;
    };
    const Case cases[] = {
        {QUOTA, "1025G", "the quota must be from 0 to 1099511627776 (K, M, G): 1025G"},
        {QUOTA, "5T", "the quota must be a number from"},
        {QUOTA, "-1", "the quota must be a number from"},
        {QUOTA, "M", "the quota must be a number from"},
        {QUOTA, "999999999999999G", "the quota must be from"},
        {ALLOW, "10.0.0.0/8, nowhere", "the addresses must be addresses and prefixes: 10.0.0.0/8, nowhere"},
        {ALLOW, "10.0.0.1/8", "the addresses must be addresses and prefixes"},
        {STORE, "postgres", "the store must be files|postgresql: postgres"},
        {HOME, "/../etc", "the folder may not leave the FTP root"},
        {HOME, "C:\\etc", "the folder is relative to the FTP root (no drive)"},
        {TLS, "maybe", "--require-tls must be on or off: maybe"},
    };
    for (const Case& c : cases) {
        const auto [status, message] = refusal(c.row, c.word);
        EXPECT_EQ(STATUS_USAGE, status) << c.word;
        EXPECT_NE(std::string::npos, message.find(c.named)) << message;
    }
}
