// The kept connections' bound and keys. A handle from ldap_initialize has
// not connected yet, so these need no directory; what a kept connection
// does against a real one (reused, bounded, opened afresh after the
// directory's restart) is tested against slapd (sftp_ldap_connections).
#include "../LdapConnections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LDAP* handle()
{
    LDAP* ld = nullptr;
    EXPECT_EQ(LDAP_SUCCESS, ldap_initialize(&ld, "ldap://127.0.0.1:9"));
    return ld;
}

TEST(LdapConnectionsTest, KeptUpToTheBoundTakenLatestFirstAndOnlyUnderTheirOwnKey)
{
    LdapConnections connections;
    const std::string key = LdapConnections::keyOf("ldaps://a", "/ca.pem", false, 10);
    // Each setting a connection was opened with makes another key.
    for (const std::string& other : {LdapConnections::keyOf("ldaps://b", "/ca.pem", false, 10),
                                     LdapConnections::keyOf("ldaps://a", "/other.pem", false, 10),
                                     LdapConnections::keyOf("ldaps://a", "/ca.pem", true, 10),
                                     LdapConnections::keyOf("ldaps://a", "/ca.pem", false, 11)})
        EXPECT_NE(key, other);

    std::vector<LDAP*> given;
    for (std::size_t i = 0; i < LdapConnections::MOST_IDLE + 3; ++i) {
        given.push_back(handle());
        connections.give(key, given.back());
    }
    EXPECT_EQ(LdapConnections::MOST_IDLE, connections.idleCount(key));
    EXPECT_EQ(nullptr, connections.take(LdapConnections::keyOf("ldaps://b", "/ca.pem", false, 10)));

    LDAP* taken = connections.take(key);
    EXPECT_EQ(given[LdapConnections::MOST_IDLE - 1], taken);
    EXPECT_EQ(LdapConnections::MOST_IDLE - 1, connections.idleCount(key));
    ldap_unbind_ext_s(taken, nullptr, nullptr);

    connections.clear();
    EXPECT_EQ(0u, connections.idleCount(key));
    EXPECT_EQ(nullptr, connections.take(key));
}

}  // namespace
