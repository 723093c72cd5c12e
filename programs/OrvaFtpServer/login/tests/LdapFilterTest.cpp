// A name in the directory's filter: the bytes a filter gives a meaning are
// escaped as RFC 4515 writes them, everything else passes as it is.
#include "../LdapFilter.h"

#include <gtest/gtest.h>

#include <string>

TEST(LdapFilterTest, EscapesWhatAFilterGivesAMeaning)
{
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"alice", "alice"},
        {"*", "\\2a"},
        {"a*", "a\\2a"},
        {"*)(uid=*", "\\2a\\29\\28uid=\\2a"},
        {"x)(|(uid=*))", "x\\29\\28|\\28uid=\\2a\\29\\29"},
        {"back\\slash", "back\\5cslash"},
        {std::string("nul\0after", 9), "nul\\00after"},
        {std::string(1, '\0'), "\\00"},
        // UTF-8 (a name in Japanese) and the other punctuation pass as they are.
        {"\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xb1\xb1\xe7\x94\xb0"},
        {"o'neil=x&y|z!~", "o'neil=x&y|z!~"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.escaped, LdapFilter::escape(c.name)) << c.escaped;
}

TEST(LdapFilterTest, PutsTheEscapedNameInTheFiltersOnePlace)
{
    EXPECT_EQ("(uid=\\2a)", LdapFilter::forUser("(uid=%s)", "*"));
    EXPECT_EQ("(&(objectClass=user)(sAMAccountName=bob\\29))",
              LdapFilter::forUser("(&(objectClass=user)(sAMAccountName=%s))", "bob)"));
    // A name that holds "%s" itself is not filled again.
    EXPECT_EQ("(uid=%s)", LdapFilter::forUser("(uid=%s)", "%s"));
}

TEST(LdapFilterTest, FillsEveryPlaceOfTheFilter)
{
    const struct {
        std::string filter;
        std::string name;
        std::string filled;
    } cases[] = {
        {"(|(uid=%s)(mail=%s))", "bob", "(|(uid=bob)(mail=bob))"},
        {"(|(uid=%s)(mail=%s))", "*)(uid=*", "(|(uid=\\2a\\29\\28uid=\\2a)(mail=\\2a\\29\\28uid=\\2a))"},
        {"(&(uid=%s)(cn=%s)(sn=%s))", "%s", "(&(uid=%s)(cn=%s)(sn=%s))"},
        {"(uid=%s%s)", "a", "(uid=aa)"},
        {"(objectClass=person)", "a", "(objectClass=person)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filled, LdapFilter::forUser(c.filter, c.name)) << c.filter;
}

TEST(LdapFilterTest, AGroupSearchTakesTheNameAndTheEntrysDnEachEscaped)
{
    const struct {
        std::string filter;
        std::string name;
        std::string dn;
        std::string filled;
    } cases[] = {
        {"(memberUid=%s)", "carol", "uid=carol,ou=people,dc=example", "(memberUid=carol)"},
        {"(|(memberUid=%s)(member=%d)(uniqueMember=%d))", "carol", "uid=carol,ou=people,dc=example",
         "(|(memberUid=carol)(member=uid=carol,ou=people,dc=example)(uniqueMember=uid=carol,ou=people,dc=example))"},
        // A DN's own parentheses and stars never open the filter.
        {"(member=%d)", "x", "cn=a*)(cn=*,dc=example", "(member=cn=a\\2a\\29\\28cn=\\2a,dc=example)"},
        // Marks a value brings in are not filled again; a lone '%' stays.
        {"(&(memberUid=%s)(member=%d))", "%d", "%s", "(&(memberUid=%d)(member=%s))"},
        {"(cn=100%)", "a", "b", "(cn=100%)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filled, LdapFilter::forGroups(c.filter, c.name, c.dn)) << c.filter;
}

TEST(LdapFilterTest, NamesTheAttributeTheNameIsComparedTo)
{
    const struct {
        std::string filter;
        std::string attribute;
    } cases[] = {
        {"(uid=%s)", "uid"},
        {"(&(objectClass=user)(sAMAccountName=%s))", "sAMAccountName"},
        {"(|(mail=%s)(uid=%s))", "mail"},
        // Not equality, or not the name alone: no attribute holds the name.
        {"(uid~=%s)", ""},
        {"(uid>=%s)", ""},
        {"(cn=*%s)", ""},
        {"(cn=%s*)", ""},
        {"(&(uid~=%s)(cn=%s))", "cn"},
        {"(objectClass=person)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.attribute, LdapFilter::nameAttribute(c.filter)) << c.filter;
}
