#pragma once
// Accounts from an LDAP directory, through Debian's libldap (OpenLDAP's
// client library): the servers of ldap.xml tried in order, each over TLS
// (ldaps://, or ldap:// with StartTLS) with its certificate checked
// against the CA file and its name, or in the clear only where
// ldap-allow-plain says so. A user is found by a search bound as the
// service (its DN, its password read from a file of mode 0600 at each
// search) with the user filter, the name escaped (LdapFilter); the
// password is proven by a bind as the entry found, on the same
// connection. The entry's own name (its uid or sAMAccountName, as the
// filter compares it) is the user's: every spelling the directory matches
// is one account. An empty password is refused before any bind: LDAP takes a
// bind with a DN and no password as an "unauthenticated" one that
// succeeds.
//
// A server that cannot be reached, does not answer within the time-out,
// fails TLS or refuses the service's bind is passed over for the next;
// when none answers, the answer is UNAVAILABLE with each server's reason.
//
// Connections are kept between calls (LdapConnections): a call takes an
// idle one opened with the same settings, or opens one, binds it as the
// service before it searches, and gives it back when the directory
// answered on it; a connection anything failed on is closed.
//
// Threads: any; a call holds its connection alone, and works from a copy of
// the settings taken at construction.
#include <string>
#include <vector>

#include "../records/DataLdap.h"
#include "AccountDirectory.h"

class LdapAccountDirectory : public AccountDirectory {
public:
    // Group entries one search may find for a user; more fail the search.
    static constexpr int MOST_GROUPS = 1000;

    explicit LdapAccountDirectory(const DataLdap& settings);

    Answer find(const std::string& name, Identity& identity) override;
    Answer verify(const std::string& name, const std::string& password, Identity& identity) override;

    // The servers used in the clear (ldap:// without StartTLS, while
    // ldap-allow-plain is on): the start's warning names them.
    static std::vector<std::string> plainServers(const DataLdap& settings);
    // The user's name as the entry holds it (UTF-8): the value of the
    // attribute the filter compares the name to (LdapFilter::nameAttribute),
    // whatever spelling the directory matched (uid's and sAMAccountName's
    // matching ignores case and spaces at the ends); of several, the least
    // in that matching's order, so that one entry is one account; the given
    // name when there is none.
    static std::string nameHeld(const std::vector<std::string>& values, const std::string& given);

private:
    // Finds the name on the first server that answers and, when password
    // is given, binds as the entry found.
    Answer ask(const std::string& name, const std::string* password, Identity& identity);

    DataLdap settings;
};
