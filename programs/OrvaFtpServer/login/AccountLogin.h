#pragma once
// A login against the server's accounts, the same for every protocol: the
// defender's admission of the address and its lock of the account, the
// password (through the verified-password cache), the failed-login counts,
// the home found beneath the FTP root (made where the settings ask), the
// protocols it may use, the account's own conditions (expiry, allowed addresses, TLS) and its session
// limit, the account's policy and quota usage, and the scope its records
// count towards. It answers an outcome that each protocol maps to its own
// replies (FTP: 230, 530, 421; SFTP: success or failure of the
// authentication), and writes the records every protocol writes alike,
// through the session (LoginParty), which bounds and masks them. Its
// events are emitted through the session too: login (at enter),
// login-failed, and refused when a login pre-hook refuses an accepted one
// (REFUSED then, as a wrong password: the client learns nothing more).
//
// The login runs in steps (LoginSteps.h: admit, identify, prove, the
// external source's amendment, allow the protocol, open the home, admit
// the account, pre-hooks), each of which may end it with its result; an accepted login's account is resolved once
// (ResolvedAccount: its one name, its home's location, its policy, its
// groups, where it came from) for the session to keep, whatever protocol
// it speaks.
//
// Who the name is and whether the secret is right is asked of the server's
// own accounts (LocalAccountDirectory) and, for a name none of them holds,
// of the LDAP directory where one is set (DirectoryLogin): a directory that
// does not answer refuses the login for now (UNAVAILABLE), scoring nothing.
//
// Two calls, so that the session takes the outcome (its storage, policy and
// scope) between them: logIn decides; enter, for an accepted login, writes
// its record and enters the account's login folder.
//
// Threads: the session's own; the shared records are read under their
// locks, the password is checked outside them.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../services/RecordBound.h"
#include "../defender/DefenderPolicy.h"
#include "../records/AccountProtocols.h"
#include "../records/DataAccount.h"
#include "../events/EventRecords.h"
#include "AccountSeat.h"
#include "orva3/session/ResolvedAccount.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/Storage.h"
#include "orva3/storage/StorageLocation.h"
#include "orva3/type/PairList.h"

// What a login needs of the session it logs in: its records (the
// login's own, see RecordWriter), its events and pre-hooks, its score.
class LoginParty : public RecordWriter {
public:
    // The session's client scores the offence (unless the session is a
    // balancer's own).
    virtual void offend(Offence offence) = 0;
    // The login's event (login, login-failed, refused), emitted as the
    // session emits its own (Session::emitEvent): its records, /metrics
    // and the hooks take it.
    virtual void emit(orva3::session::Event& event) = 0;
    // Whether the login's pre-hooks let it go on (Session::allowsEvent).
    virtual bool allows(orva3::session::Event& event, std::string& reason) = 0;
};

class AccountLogin {
public:
    struct Request {
        // The name as the accounts hold names (Shift_JIS); hasSystemForm
        // false: the client named one no account can hold.
        std::string user;
        bool hasSystemForm = true;
        // The password as the accounts' hashes take it (Shift_JIS when it
        // has that form), and as the records may show it (an anonymous
        // client's address).
        std::string password;
        std::string shownPassword;
        std::string address;
        int port = 0;
        // The connection runs TLS.
        bool tls = false;
        // The listener it came through, for /metrics.
        std::string listener;
        // A login by a public key (SSH): the fingerprint of the key the
        // client has proven it holds ("SHA256:..."); the password is not
        // asked then. Empty: a password login.
        std::string keyFingerprint;
        // The login's protocol asks the account's own choice of methods
        // (SSH's: "password" or "publickey"; FTP's: empty, none asked).
        bool methodsAsked = false;
        // SSH's first factors given so far, in their order ("publickey",
        // then "password"), for an account whose steps ask more than one
        // (SshLoginSteps.h): the key's fingerprint and the password are
        // both set then, each proven again at each step. Empty: the one
        // the key or the password makes.
        std::vector<std::string> methods;
        // The second factor of an account that asks for one (TOTP): the
        // code given apart (SSH's keyboard-interactive; none yet: the
        // first factor alone is decided, CODE_NEEDED when it is right),
        // or after the password's last colon ("secret:123456": FTP,
        // WebDAV, the web client). An account without one takes the
        // password whole.
        std::optional<std::string> code;
        bool codeInPassword = false;
        // The protocol the login comes over (with tls: FTP or FTPS), held
        // to the account's protocols.
        AccountProtocols::Protocol protocol = AccountProtocols::Protocol::FTP;
        // A login by a share link of the account: the link's token and
        // password have been checked by the caller, the account's are not
        // asked (a directory user's: the directory is asked only that it
        // finds the user now); and a refusal is not a guess (nothing
        // scored or counted).
        bool byShare = false;
        // A web client's later connection of a login that proved the
        // account's second factor (its code taken then, or the factor
        // enrolled on it): the password alone is asked, no code again.
        bool factorProven = false;
        // The password alone is proven again, by an account logged in
        // already (its web client's own page, before a change it makes of
        // itself): the defender, the account's lock and status, the
        // password (a directory user's by the directory) as a login's,
        // a wrong one scored and counted as a login's; no code asked (the
        // page asks its own), no home opened, nothing admitted. ACCEPTED
        // when it holds.
        bool proofOnly = false;
        // A login by single sign-on: the site's OpenID Connect provider
        // proved who the user is (its ID token named the account); no
        // password or code is asked, every other step is a login's. A
        // refusal is not a guess (nothing scored or counted).
        bool signedOn = false;
    };

    enum class Result {
        ACCEPTED,
        BANNED,         // the address was banned meanwhile: the session ends
        REFUSED,        // no such account, disabled, locked, a wrong password
        HOME_MISSING,   // the password was right, the home is not there
        NOT_ADMITTED,   // its expiry, its addresses or TLS refused it
        SESSION_LIMIT,  // the account has its most sessions: the session ends
        CODE_NEEDED,    // the password or key was right; its code is asked next
        STEP_NEEDED,    // the methods given were right; the account's next one
                        // is asked (Outcome::nextMethod)
        UNAVAILABLE,    // the directory did not answer: refused for now, nothing scored
        // The password was right; the account may not use the protocol
        // (or FTP without TLS). Not scored as a failure: the client is
        // told why.
        PROTOCOL_REFUSED,
        STORAGE_AWAY,   // the password was right, its object store does not
                        // answer (or is not set up): refused for now
    };

    struct Outcome {
        Result result = Result::REFUSED;
        DataAccount account;
        // The user as the records show it (an anonymous client as
        // "anonymous|address").
        std::string shownUser;
        // The home's path (system text) and its text below the root.
        std::string home;
        std::string homeText;
        // The account resolved (ACCEPTED): its one name (a directory
        // user's as the directory holds it), where its home's files are,
        // its policy for the session, its groups and its source. What the
        // session keeps, and what an edit's revocation and push, and the
        // directory's re-check, judge (AccountRevocation). The location is
        // set once the home was opened, accepted or not.
        orva3::session::ResolvedAccount resolved;
        // The account as its groups make it (EffectiveAccount.h) once it
        // was found. ACCEPTED: the home's files, when its expiry ends the
        // session (0: never), the scope its records count towards.
        std::unique_ptr<orva3::storage::Storage> storage;
        std::time_t expiry = 0;
        std::shared_ptr<RecordBound::Scope> scope;
        // The step that ended the login ("admit", "identify", "prove", "amend",
        // "protocol", "home", "account", "pre-hooks"); null: every step let
        // it go on.
        const char* endedBy = nullptr;
        // STEP_NEEDED: the SSH method asked next ("password", "publickey").
        std::string nextMethod;
        // The SSH methods that proved the login, in order
        // ("publickey,password,keyboard-interactive"); empty for the other
        // protocols.
        std::string methods;
        bool fromDirectory() const { return resolved.isDirectoryUser(); }
        // STORAGE_AWAY: what a protocol that can say why tells the client
        // (ASCII): the store does not answer, or is not set up. Never the
        // store's own words, which may name its files.
        std::string awayText;
    };

    // Whether the account (the records' name) is enabled, may begin its
    // login by a public key and holds one of the fingerprint: a client's
    // question before it proves the key. Nothing is counted or recorded.
    static bool wouldTakeKey(const std::string& user, const std::string& fingerprint);
    // Decides; seat is the session's place among its account's sessions,
    // taken for an accepted login and given back otherwise.
    static Outcome logIn(const Request& request, AccountSeat& seat, LoginParty& party);
    // An accepted login's event (its record 2000005), then its login folder entered
    // (2000022, or 3000003 when it cannot be). The session holds the
    // outcome's storage by now.
    static void enter(const Outcome& outcome, orva3::storage::Storage& storage, const Request& request,
                      LoginParty& party);
    // The policy a logged-in session of the account takes after an edit of
    // it, made as a login makes it (home: the session's storage; never its
    // first session). The session's own thread.
    static orva3::session::SessionPolicy policyAfterEdit(const DataAccount& account, orva3::storage::Storage& home);
};
