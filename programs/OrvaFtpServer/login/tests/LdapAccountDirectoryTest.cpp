// What the LDAP directory refuses before it sends anything: an empty
// password (an "unauthenticated bind" would succeed), a service password
// file others may read, a server in the clear that the settings do not
// allow; which servers the start names as used in the clear; and which of
// an entry's names is the user's. The searches and binds themselves are
// tested against slapd (tests/sftp/sftp_ldap.py, objectstore_directory.py).
#include "../LdapAccountDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A port on loopback nobody listens on: a search sent there would fail as
// UNAVAILABLE, so an answer other than that was given before any.
const char* const NOBODY = "ldaps://127.0.0.1:9";

class LdapAccountDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-ldap-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder = pattern;
        settings.setText(LdapSettings::SERVERS, NOBODY);
        settings.setText(LdapSettings::BASE, "dc=example,dc=com");
        settings.setNumber(LdapSettings::TIMEOUT, 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string passwordFile(mode_t mode, const std::string& text)
    {
        const std::string path = folder + "/password";
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        // The records' form of a path.
        return "C:" + path;
    }

    std::string folder;
    DataLdap settings;
};

}  // namespace

TEST_F(LdapAccountDirectoryTest, AnEmptyPasswordIsWrongBeforeAnyBind)
{
    LdapAccountDirectory directory(settings);
    AccountDirectory::Identity identity;
    EXPECT_EQ(AccountDirectory::Answer::WRONG_SECRET, directory.verify("carol", "", identity));
    // The same name with a password is asked, and nobody answers.
    EXPECT_EQ(AccountDirectory::Answer::UNAVAILABLE, directory.verify("carol", "pw", identity));
    EXPECT_NE(std::string::npos, identity.reason.find(NOBODY)) << identity.reason;
}

TEST_F(LdapAccountDirectoryTest, TheServicePasswordFileIsItsOwnersAlone)
{
    settings.setText(LdapSettings::BIND_DN, "cn=orva,dc=example,dc=com");
    const struct {
        mode_t mode;
        std::string text;
        std::string reason;
    } cases[] = {
        {0644, "secret\n", "may be read by others than its owner"},
        {0640, "secret\n", "may be read by others than its owner"},
        {0600, "\n", "holds no password"},
        {0600, "secret\n", NOBODY},
        {0400, "secret", NOBODY},
    };
    for (const auto& c : cases) {
        settings.setText(LdapSettings::BIND_PASSWORD_FILE, passwordFile(c.mode, c.text));
        LdapAccountDirectory directory(settings);
        AccountDirectory::Identity identity;
        EXPECT_EQ(AccountDirectory::Answer::UNAVAILABLE, directory.verify("carol", "pw", identity));
        EXPECT_NE(std::string::npos, identity.reason.find(c.reason)) << identity.reason;
        // The password itself is never a reason's.
        EXPECT_EQ(std::string::npos, identity.reason.find("secret")) << identity.reason;
    }
}

TEST_F(LdapAccountDirectoryTest, AServerInTheClearOnlyWhereTheSettingsAllowIt)
{
    settings.setText(LdapSettings::SERVERS, "ldap://127.0.0.1:9, ldaps://127.0.0.1:9");
    EXPECT_TRUE(LdapAccountDirectory::plainServers(settings).empty());
    LdapAccountDirectory refused(settings);
    AccountDirectory::Identity identity;
    EXPECT_EQ(AccountDirectory::Answer::UNAVAILABLE, refused.find("carol", identity));
    EXPECT_NE(std::string::npos, identity.reason.find("ldap://127.0.0.1:9: ldap:// without StartTLS"))
        << identity.reason;

    settings.setOn(LdapSettings::ALLOW_PLAIN, true);
    EXPECT_EQ(std::vector<std::string>{"ldap://127.0.0.1:9"}, LdapAccountDirectory::plainServers(settings));
    // StartTLS encrypts them: none in the clear.
    settings.setOn(LdapSettings::STARTTLS, true);
    EXPECT_TRUE(LdapAccountDirectory::plainServers(settings).empty());
}

// Every spelling the directory matches is the entry's one name.
TEST(LdapAccountDirectoryNameTest, TheNameIsTheEntrysWhateverTheSpelling)
{
    const struct {
        std::vector<std::string> values;
        std::string given;
        std::string held;
    } cases[] = {
        {{"alice"}, "alice", "alice"},
        {{"alice"}, "ALICE", "alice"},
        {{"alice"}, " Alice ", "alice"},
        {{"Alice"}, "alice", "Alice"},
        // Found by another item of the filter (a mail address).
        {{"alice"}, "alice@example.com", "alice"},
        // An entry of several names is one account, in whatever order they come.
        {{"bob", "Alice", "carol"}, "carol", "Alice"},
        {{"carol", "alice"}, "CAROL", "alice"},
        {{"b c", "B  C"}, "b c", "B  C"},
        // No name attribute in the filter, or none in the entry: the given name.
        {{}, " alice", " alice"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.held, LdapAccountDirectory::nameHeld(c.values, c.given)) << c.given;
}
