/*
 * Covers how an account takes settings from its groups, how its home folder is made from a
 * pattern, which protocols it may use, and how groups are stored. Resolving goes setting by
 * setting through the account, then the named groups in their order, and notes for each where the
 * value came from. Groups are held as account records, so the same type serves on both sides. The
 * pattern %u stays as it is in the stored group and is filled with the account's name only on
 * resolving.
 */
#include "../AccountGroups.h"

#include <gtest/gtest.h>

#include "../AccessGroup.h"
#include "../AccountProtocols.h"
#include "RecordsTestSupport.h"

namespace {

DataAccount group(const std::string& name, const std::string& home, long long quotaBytes, const std::string& protocols)
{
    DataAccount made;
    made.setName(name);
    made.setUserDir(home);
    made.limits().quotaBytes = quotaBytes;
    made.limits().protocols = protocols;
    return made;
}

// Both groups set a home, a quota and protocols, so their order matters for those. Just partners
// has folder rules and just eu has an expiry date, which shows a setting being picked up from
// either group.
DataAccountList groups()
{
    DataAccountList list;
    int id = 0;
    DataAccount partners = group("partners", "/partners/%u", 1000, "sftp");
    partners.limits().folderRules = "/ro=list,download";
    list.add(partners, id);
    DataAccount eu = group("eu", "/eu/%u", 2000, "ftps");
    eu.limits().expires = "2030-01-31";
    list.add(eu, id);
    return list;
}

// Gives "?" for an element without a source entry, a text that no expected value here equals, so
// the comparison fails visibly.
std::string sourceOf(const AccountGroups::Resolved& resolved, const std::string& element)
{
    for (const AccountGroups::Source& source : resolved.sources)
        if (source.element == element) return source.text();
    return "?";
}

}  // namespace

// The account's own value wins, then the first group that sets one, then
// the default; a group that is not there is skipped and named.
TEST(AccountGroupsTest, TheFirstThatSetsAValueGivesIt)
{
    DataAccount account;
    account.setName("acme");
    account.limits().quotaBytes = 5000;
    // The account's 5000 beats the 1000 of partners. Its home is empty, so "/partners/%u" is taken
    // and becomes "/partners/acme". Partners has no expiry date, so the search goes on to eu; no
    // one sets maxSessions, which ends at the default 0.
    const AccountGroups::Resolved resolved =
        AccountGroups::resolve(account, {"gone", "partners", "eu"}, groups());
    const DataAccount& effective = resolved.account;
    EXPECT_EQ(effective.getLimits().quotaBytes, 5000);
    EXPECT_EQ(sourceOf(resolved, "quotaBytes"), "account");
    EXPECT_EQ(effective.getUserDir(), "/partners/acme");
    EXPECT_EQ(sourceOf(resolved, "userDir"), "group partners");
    EXPECT_EQ(effective.getLimits().protocols, "sftp");
    EXPECT_EQ(effective.getLimits().folderRules, "/ro=list,download");
    EXPECT_EQ(effective.getLimits().expires, "2030-01-31");
    EXPECT_EQ(sourceOf(resolved, "expires"), "group eu");
    EXPECT_EQ(effective.getLimits().maxSessions, 0);
    EXPECT_EQ(sourceOf(resolved, "maxSessions"), "default");
    EXPECT_EQ(resolved.missing, std::vector<std::string>{"gone"});
    // The order of the names decides.
    EXPECT_EQ(AccountGroups::resolve(account, {"eu", "partners"}, groups()).account.getUserDir(), "/eu/acme");
    // An account of no group is itself.
    EXPECT_EQ(AccountGroups::resolve(account, {}, groups()).account.getUserDir(), "");
}

// The name fills the pattern as one folder, whatever it holds.
TEST(AccountGroupsTest, TheNameIsOneFolderOfThePattern)
{
    // Both separators turn into an underscore, and a name that is just "." or ".." becomes "_" as
    // a whole. "..\.." keeps its dots, since "_" between them makes it one ordinary folder name;
    // without this the home could lie outside /p.
    const struct {
        const char* name;
        const char* home;
    } cases[] = {
        {"alice", "/p/alice"},   {"a/b", "/p/a_b"},   {"..", "/p/_"},  {".", "/p/_"},
        {"a\\b", "/p/a_b"},      {"..\\..", "/p/.._.."},
        // A trail byte 0x5C of a double-byte character is no separator.
        {"\x95\x5c", "/p/\x95\x5c"},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountGroups::homeOf("/p/%u", c.name), c.home) << c.name;
}

TEST(AccountGroupsTest, ProtocolsAllowedAndRefused)
{
    using AccountProtocols::Protocol;
    // An empty list allows what is asked for. The tls flag matters for plain FTP under "ftps",
    // which is refused without TLS and allowed with it, while "ftp" admits FTP over TLS too.
    // Blanks after a comma are ignored.
    const struct {
        const char* protocols;
        Protocol protocol;
        bool tls;
        bool allowed;
    } cases[] = {
        {"", Protocol::FTP, false, true},           {"", Protocol::SFTP, true, true},
        {"sftp", Protocol::FTP, false, false},      {"sftp", Protocol::FTP, true, false},
        {"sftp", Protocol::SFTP, true, true},       {"ftps", Protocol::FTP, false, false},
        {"ftps", Protocol::FTP, true, true},        {"ftp", Protocol::FTP, true, true},
        {"ftp, web", Protocol::WEB, true, true},    {"ftp,sftp", Protocol::WEB, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountProtocols::allows(c.protocols, c.protocol, c.tls), c.allowed)
            << c.protocols << " " << static_cast<int>(c.protocol) << " " << c.tls;
    // Protected data is demanded when ftps is listed without ftp; adding ftp lifts the demand, and
    // sftp has no bearing on it.
    EXPECT_TRUE(AccountProtocols::needsProtectedData("ftps, sftp"));
    EXPECT_FALSE(AccountProtocols::needsProtectedData("ftps,ftp"));
    EXPECT_FALSE(AccountProtocols::needsProtectedData(""));
}

class AccountGroupFileTest : public records_test::TempFolderTest {};

// group.xml keeps a group's policy and none of an account's own fields.
TEST_F(AccountGroupFileTest, TheGroupFileKeepsThePolicy)
{
    DataAccountList written = groups();
    AccessGroup writer;
    ASSERT_TRUE(writer.write(path("group.xml"), written));
    // The search is for the opening of the tag, so even an empty password element would fail the
    // test.
    EXPECT_EQ(std::string::npos, readRaw("group.xml").find("<password"));
    DataAccountList read;
    AccessGroup reader;
    reader.read(path("group.xml"), read);
    EXPECT_EQ(reader.getReadState(), XmlReadState::LOADED);
    ASSERT_EQ(read.getList().size(), 2u);
    const DataAccount partners = read.findByName("partners");
    EXPECT_EQ(partners.getUserDir(), "/partners/%u");
    // The limits are compared as a whole, which covers the quota, the protocols and the folder
    // rules of partners in one check.
    EXPECT_EQ(partners.getLimits(), written.findByName("partners").getLimits());
}
