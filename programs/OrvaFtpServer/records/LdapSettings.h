#pragma once
// ldap.xml's table: accounts from an LDAP directory beside the server's own.
// The directory answers who someone is (a name found by a service bind and
// a filter, the password proven by a bind as the entry found, the entry's
// SSH keys and groups, named on the user's entry or found by a search of
// group entries naming the user); a local account named here answers what a
// directory user may do, with a home the directory's entry names or one
// made from a pattern (DirectoryAccount.h). No servers (the
// default): no directory, the server's own accounts alone. The record is
// DataLdap.
//
// An external source of identities (a program or an HTTPS URL) is set here
// too, and the order the login asks the sources in (identity-sources).
//
// The service's password is never a setting: it is read from a file of its
// own (mode 0600, no more) at each search, so a setting shown by the admin
// command or the window never holds it.
#include "SettingsFile.h"

namespace LdapSettings {

enum Row {
    SERVERS,
    BASE,
    USER_FILTER,
    BIND_DN,
    BIND_PASSWORD_FILE,
    CA_FILE,
    STARTTLS,
    ALLOW_PLAIN,
    TIMEOUT,
    KEY_ATTRIBUTE,
    GROUP_ATTRIBUTE,
    GROUP_FILTER,
    GROUP_BASE,
    DEFAULT_ACCOUNT,
    HOME,
    HOME_ATTRIBUTE,
    RECHECK_INTERVAL,
    // The login's sources of who someone is, and the external one
    // (ExternalIdentity.h).
    SOURCES,
    EXTERNAL_PROGRAM,
    EXTERNAL_URL,
    EXTERNAL_CA_FILE,
    EXTERNAL_SECRET_FILE,
    EXTERNAL_TIMEOUT,
    EXTERNAL_CACHE_ENTRIES,
    EXTERNAL_CACHE_SECONDS,
    EXTERNAL_DEFAULT_ACCOUNT,
    EXTERNAL_AMEND,
    ROW_COUNT
};

// The names of the login's sources beside the server's own accounts (asked
// first, always), as identity-sources lists them.
extern const char* const SOURCE_LDAP;
extern const char* const SOURCE_EXTERNAL;

// What the home pattern's "%u" stands for: the user's name as one folder.
extern const char* const USER_MARK;

const SettingsFile& file();

}  // namespace LdapSettings
