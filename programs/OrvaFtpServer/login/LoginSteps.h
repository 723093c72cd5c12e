#pragma once
// The login's steps, run in order by AccountLogin::logIn, each a unit that
// answers whether the login goes on or ends, and with what (its records,
// events and scores written by the step that ends it):
//
//   admit     the defender admits the client's address (BANNED)
//   identify  the name found among the server's accounts, else asked of the
//             directory (UNAVAILABLE; NOT_ADMITTED without its default
//             account); the account's lock noted
//   prove     the secret (password or key, or an SSH account's steps in
//             their order: key and password; a link's own proof) and the
//             second factor (REFUSED, scored and counted; STEP_NEEDED,
//             CODE_NEEDED); for a single sign-on, sign-on in its place:
//             the provider's proof taken, the account enabled (REFUSED)
//   amend     the external source's change of a server's own account or
//             a directory user for this login, where the settings ask it
//             (REFUSED as a wrong secret; UNAVAILABLE)
//   protocol  the account may use the protocol (PROTOCOL_REFUSED)
//   home      the home's storage opened, made where the settings ask
//             (STORAGE_AWAY, HOME_MISSING, REFUSED)
//   account   the account's own conditions and its session count
//             (NOT_ADMITTED, SESSION_LIMIT)
//   pre-hooks the login's pre-hooks decide last (REFUSED)
//
// A new way to prove who someone is (another identity source, a single
// sign-on) is one more step in this list, not a flag read by the others.
// A proof alone (Request::proofOnly) runs the steps up to the protocol.
//
// Threads: the session's own; see AccountLogin.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountLogin.h"
#include "DirectoryLogin.h"

// What the steps of one login hand on to each other.
struct LoginAttempt {
    LoginAttempt(const AccountLogin::Request& request, AccountSeat& seat, LoginParty& party,
                 AccountLogin::Outcome& outcome)
        : request(request), seat(seat), party(party), outcome(outcome)
    {
    }
    const AccountLogin::Request& request;
    AccountSeat& seat;
    LoginParty& party;
    AccountLogin::Outcome& outcome;

    // The anonymous account's name was given.
    bool anonymous = false;
    // The account (the name's, or every spelling's of a directory user) is
    // locked: its right password is refused as a wrong one.
    bool locked = false;
    // What the directory answered of a name none of the server's accounts
    // holds.
    DirectoryLogin::Asked directory;
    // The account before its groups made it (the server's own as the list
    // holds it, a directory user's default account's copy): what an
    // amendment's groups make it again from.
    DataAccount unresolved;
    // The external source changed the account for this login.
    bool amended = false;
    // The home's files, the outcome's once every step let the login go on.
    std::unique_ptr<orva3::storage::Storage> homeStorage;
    // No other session of the account held a seat when this one took its.
    bool firstSession = false;
};

class LoginStep {
public:
    virtual ~LoginStep() = default;
    // The step's name, as the outcome names the one that ended a login.
    virtual const char* name() const = 0;
    // Empty: the login goes on to the next step. A result: the login ends
    // with it, the step's records and scores written.
    virtual std::optional<AccountLogin::Result> run(LoginAttempt& attempt) = 0;
};

namespace LoginSteps {

// The steps a request runs, in order.
std::vector<std::unique_ptr<LoginStep>> forRequest(const AccountLogin::Request& request);

// What the login and its steps share.
// A login's event: the name it was for, the home it leads to (below the
// root, and on disk) when known.
orva3::session::Event loginEvent(orva3::session::EventKind kind, const AccountLogin::Request& request,
                                 const std::string& homeText = {}, const std::string& home = {});
// The account may authenticate so: FTP asks nothing; SSH asks its methods
// (or its steps in order, SshLoginSteps.h).
bool methodAllowed(const DataAccount& account, const AccountLogin::Request& request);
// The account holds a public key of the fingerprint.
bool holdsKey(const DataAccount& account, const std::string& fingerprint);
// The account's policy for a session in its home; its quota's usage counted
// when firstSession (or never counted yet).
orva3::session::SessionPolicy policyOf(const DataAccount& account, bool firstSession, orva3::storage::Storage& home);

}  // namespace LoginSteps
