#pragma once
// Who someone is and whether the secret is right, apart from what the
// account may do: the one question a login asks of a directory of accounts
// (the server's own, LocalAccountDirectory; an LDAP directory,
// LdapAccountDirectory). What the login may then do is the account's:
// AccountLogin takes it from a local account (a directory user's from the
// default account named in ldap.xml). Failed counts, lockout and the
// defender stay with the name and the address, in AccountLogin.
//
// A directory that cannot answer says so (UNAVAILABLE), apart from a wrong
// secret: the login is refused for now, nobody is let in and nothing is
// scored against the client.
//
// Threads: any; each call stands alone (an LDAP directory opens its own
// connection for it).
#include <string>
#include <vector>

class AccountDirectory {
public:
    enum class Answer {
        FOUND,         // the name is known (and, for verify, the password is its)
        NOT_FOUND,     // no such name
        WRONG_SECRET,  // the name is known and the password is not its (or is empty)
        UNAVAILABLE,   // the directory did not answer: nothing is known
    };

    struct Identity {
        // FOUND and WRONG_SECRET: the name as the directory holds it (the
        // system's text), whatever spelling found it: the account's one
        // name, so that "alice", "ALICE" and " alice" are one account.
        std::string name;
        // FOUND: the home the entry names (the system's text; empty: none,
        // or no attribute asked).
        std::string home;
        // The SSH public keys, one a line, as an account's keys are written.
        std::string publicKeys;
        // The directory's groups the user is a member of, each known by its
        // entry's first RDN's value ("partners"), in UTF-8.
        std::vector<std::string> groups;
        // UNAVAILABLE: why, for the records (never a secret).
        std::string reason;
    };

    virtual ~AccountDirectory() = default;
    // Finds the name (the system's text): its keys and groups, no secret
    // checked.
    virtual Answer find(const std::string& name, Identity& identity) = 0;
    // Finds the name and proves the password: FOUND only when both hold.
    virtual Answer verify(const std::string& name, const std::string& password, Identity& identity) = 0;
};
