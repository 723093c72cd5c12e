#pragma once
// Who a logged-in session is, made once by the login for every protocol
// (FTP, SFTP, WebDAV and the web client alike) and kept by the session:
// what the revocation after an edit, the push of an edit's policy and the
// directory's re-check judge, so that no surface works out the account, its
// storage or its rules again on its own.
//
// - name: the account's one name. A directory user's is the name as the
//   directory holds it, whatever spelling the client gave: every spelling
//   is one account, one home, one quota and one session count.
// - location: where its home's files are, as a value (revocation compares
//   locations, never path text).
// - policy: its rights, folder rules, speeds and quota, as the login made
//   them (the engine works under its own copy; an edit hands it a new one).
// - groups: the groups it is a member of by name (a directory user's: the
//   directory's groups, UTF-8, in the directory's order).
// - source: where the account came from. An external source's user is no
//   account of the server's lists: the source judges it at each login, an
//   edit of the accounts leaves its sessions be.
// - amended: an identity source changed the account for this login (its
//   home, rights, quota, groups or protocols): an edit of the account
//   leaves that change be, and still ends the session where it removes or
//   disables the account.
//
// Threads: a value; the Session guards the one it keeps.
#include <string>
#include <vector>

#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/StorageLocation.h"

namespace orva3::session {

struct ResolvedAccount {
    enum class Source {
        NONE,       // no login yet
        LOCAL,      // one of the server's own accounts
        GROUP,      // one of the server's own whose limits its groups set
        DIRECTORY,  // a directory user: the default account made its own
        EXTERNAL,   // an external source's user: its answer made the account
    };

    std::string name;
    storage::StorageLocation location;
    SessionPolicy policy;
    std::vector<std::string> groups;
    Source source = Source::NONE;
    bool amended = false;

    bool isDirectoryUser() const { return source == Source::DIRECTORY; }
};

}  // namespace orva3::session
