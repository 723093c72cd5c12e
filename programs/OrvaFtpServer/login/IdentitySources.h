#pragma once
// The sources a login asks who someone is, for a name none of the server's
// own accounts holds (those come first, always: an administrator's own
// account keeps working while every source is away): the LDAP directory
// (DirectoryLogin) and the external source (ExternalIdentity), in the order
// identity-sources lists them, each only where it is set up. The first
// that knows the name (its user, or the name with another secret) answers;
// one that cannot answer ends the login for now (UNAVAILABLE).
//
// An external source's user is made as a directory user is: a copy of its
// default account (external-identity-default-account) under the answer's
// name, through the account groups its answer's groups name, and then the
// answer's home, denied operations, quota and protocols in place of the
// copy's own. A name a local account holds is never an external user's,
// whatever the answer says.
//
// With external-identity-amend on, the external source is asked of a
// server's own account and of a directory user too, once its secret is
// proven (ExternalIdentity.h's amendment): what it answers changes the
// account for that login alone, never the records.
//
// Threads: the session's own; the settings are copied under DataLock.
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "AccountLogin.h"
#include "DirectoryLogin.h"

namespace IdentitySources {

// The sources set up, in their order ("ldap", "external").
std::vector<std::string> order();
// Asks the external source of the request's name and secret (a key login:
// the key's fingerprint; a share link's use: not asked, NOT_FOUND). FOUND
// with a default account: account becomes the user's.
DirectoryLogin::Asked askExternal(const AccountLogin::Request& request, DataAccount& account);

// What an amendment's question answered.
struct Amendment {
    // FOUND: the account changed (fields names what); NOT_FOUND: no
    // change; WRONG_SECRET: the source refuses the login; UNAVAILABLE: no
    // answer (reason says why).
    AccountDirectory::Answer answer = AccountDirectory::Answer::NOT_FOUND;
    std::string reason;
    // The account is disabled for this login.
    bool disabled = false;
    // The groups the account was made through in place of its own (a
    // directory user's: of the directory's), UTF-8.
    bool hasGroups = false;
    std::vector<std::string> groups;
    // What was changed, for the record ("home,quota").
    std::string fields;
};

// Whether amendments are asked (the setting on, a source set).
bool amends();
// Asks the source about the request's account, kind "local" or
// "directory". unresolved: the account before its groups made it (a
// directory user's: its default account's copy); account: the login's,
// changed by a FOUND answer.
Amendment askAmendment(const AccountLogin::Request& request, const std::string& kind, const DataAccount& unresolved,
                       DataAccount& account);

}  // namespace IdentitySources
