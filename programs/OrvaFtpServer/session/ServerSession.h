#pragma once
// The server's side of one session, whatever its protocol: what every
// protocol's session holds for the server, written once. The protocol's
// class (ThreadOrvaFtpServer, ThreadOrvaSftpServer, the next one) owns a
// ServerSession, hands it its Session's notes and a Protocol (the little
// only it knows), and maps its own requests and answers onto it: its codes,
// texts and statuses, and nothing else. A rule below holds for every
// protocol because no protocol has a copy of it.
//
// What it holds:
// - Records. Every record of the session goes through writeLog or
//   writeLedLog: each value shown through the protocol's mask (FTP hides a
//   password a line carries), bounded by the record bound (the account's
//   scope once logged in, the sessions' scope before), where before a
//   login each client address (an IPv6 one by its /64) also has a budget
//   of security records of its own, so that a flood from many addresses
//   never keeps one address's failed login out of the log; the summaries
//   of what the bound left out (3000017, 3000018).
// - The login (AccountLogin's party: its records, events, pre-hooks and
//   offences), and an accepted login's outcome taken into the session: the
//   account noted, its expiry, its scope of the bound joined, the user as
//   records name it.
// - The defender: the client counted under its address (at the accept, or
//   once a balancer's header names it), its offences scored (never a
//   balancer's own connection's, nor one whose header was refused), its
//   per-address limit; a session that never logged in and that nothing
//   refused scores NO_LOGIN at its end.
// - The connection's admission: the session limit (3000001), the
//   per-address limit (3000081), readiness (a draining node, a store out
//   of reach), or the connection's record (2000004); refusals are counted
//   in /metrics and are refused events.
// - A trusted balancer's own connection (its header names no client: a
//   health check): counted in /metrics, neither scored nor listed, and
//   recorded only from a warning up, until it does more than a check
//   (becomesSession, when its connection's record is written).
// - The failure rules, their records (2000020, 2000021) and offence.
// - Each request: the session has something to do (a drain serves it on
//   while it works: ServiceDrain ends idle sessions only), and an account
//   that expired meanwhile ends it. Revocation and the drain end sessions
//   from outside, through Session::endWithReason; the end's record is
//   recordEndRequested's (2000060).
// - Transfers: one rule for one that did not complete (3000006; 3000007
//   with why when its file refused a write; the quota's own 3000062, written
//   when it stopped the upload), their counts in /metrics by cause, and the
//   transfer's event, whose subscribers write its records and its line in
//   the transfer log. The refusals of the policy (3000061), the quota
//   (3000062) and a new name (3000016), a time-out (3000005) and a refused
//   PROXY header (3000060).
//
// Records name the protocol's source and, for what every protocol shares,
// FTP's method names (as EventRecords' do), so that one thing reads alike
// whichever protocol did it.
//
// What it owns: the records of the session's events (EventRecords, the
// session's own subscriber), its place among its account's sessions, its
// count in the defender and its scopes of the record bound, each given
// back by end(). The Session and the Protocol are the protocol's, and
// outlive it.
//
// Threads: the session's own thread, for all of it; what other threads
// read of the session (its user, address, the balancer's flag) is the
// Session's, which guards it.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "../defender/DefenderPolicy.h"
#include "../events/EventRecords.h"
#include "../login/AccountLogin.h"
#include "../login/AccountSeat.h"
#include "../services/FailureRules.h"
#include "../services/RecordBound.h"
#include "orva3/log/RecordLead.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"
#include "orva3/net/ProxyHeader.h"
#include "orva3/session/Session.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/Fault.h"
#include "orva3/type/PairList.h"

class ServerSession : public LoginParty {
public:
    // What only the protocol knows.
    class Protocol {
    public:
        virtual ~Protocol() = default;
        // The client's text is UTF-8 (else Shift_JIS): how records show it.
        virtual bool namesInUtf8() const = 0;
        // A record's value as the log may show it (FTP's mask of a line
        // that may hold a password); showsEveryValue true: every value as
        // it is, showValue never asked.
        virtual bool showsEveryValue() const { return true; }
        virtual std::string showValue(const std::string& value) const { return value; }
        // The logged-in session's storage (null: none), and the policy it
        // goes on under from its next request: its account was edited.
        virtual orva3::storage::Storage* policyStorage() { return nullptr; }
        virtual void takePolicy(orva3::session::SessionPolicy) {}
    };

    // How a connection is admitted (admit).
    enum class Admission {
        ADMITTED,            // served: its record written (2000004)
        OVER_LIMIT,          // the server's session limit (3000001)
        OVER_ADDRESS_LIMIT,  // the defender's per-address limit (3000081)
        NOT_READY,           // a draining node, or none could log in: no record
    };

    // notes: the session's (Session::notes); source: its records' source
    // name (a literal). Made with the session, before it runs.
    ServerSession(orva3::session::Session::Notes notes, Protocol& protocol, const char* source);
    // A session counted at the accept whose thread never ran leaves the
    // defender's count here.
    ~ServerSession() override;
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // --- its life ---------------------------------------------------------
    // At the accept, not behind a balancer: counted under its peer's
    // address in the defender, so that one address's sessions are counted
    // in the order they connected.
    void countPeerAtAccept();
    // Its thread begins: active, counted among the listener's sessions,
    // its records in the scope of the sessions before a login.
    void begin();
    // Its thread ends, however: the logout event of a session logged in,
    // its place among its account's sessions and in the defender's count
    // given back, NO_LOGIN scored for one that never logged in (unless the
    // server's limit, overLimit, the per-address limit or readiness refused
    // it), the summaries its scopes still owe.
    void end(bool overLimit);

    // --- the connection ---------------------------------------------------
    // Behind a trusted balancer (see the engines' processClientAddress):
    // named, the client its header names is the session's address, admitted
    // by the defender (false: banned, refused with its event and no record)
    // and counted under it; not named, the balancer's own connection.
    bool clientAddress(const std::string& address, int port, bool named);
    // A PROXY header refused (3000060, also in the security log); the
    // control connection's scores nothing from then on.
    void proxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault, bool data);
    // A balancer's own connection did more than a check does: a session
    // like any from here on, its connection's record (2000004) first.
    void becomesSession();
    bool isBalancersOwn() const { return notes.session().isBalancersOwn(); }
    // Whether the session is served, with its record; the protocol answers
    // (FTP's 220 or 421, SFTP's key exchange or a closed connection).
    // overLimit: over the server's session limit.
    Admission admit(bool overLimit);
    // Over the server's session limit (3000001), refused.
    void refuseOverLimit();
    // The connection refused before a login for cause (FtpMetrics'
    // REFUSED_*): counted, and its refused event (ConnectionRefusals).
    void refuseConnection(const char* cause);
    // The record of the connection served (2000004).
    void writeConnected() const;

    // --- requests ---------------------------------------------------------
    // A request taken, before anything else of it: the session has
    // something to do now; its account's policy taken again when the
    // account was edited since (AccountRevocation); false when its account
    // expired meanwhile (the session is ending, the request not to be
    // served).
    bool requestTaken();
    // The failure rule that applies to a request (by FTP's command word),
    // with what its matching recorded; found false: none. The protocol
    // answers as the rule says, then recordRule writes the rule's record
    // (2000020 answered, 2000021 dropped) and scores a refusal.
    FailureRules::Match findRule(const std::string& command, const std::string& argument);
    void recordRule(const FailureRules::Match& rule);

    // --- the login --------------------------------------------------------
    // AccountLogin's, for this session's client (request's address, port
    // and listener filled in here).
    AccountLogin::Outcome logIn(AccountLogin::Request& request);
    // An accepted login taken in, before its storage is entered.
    void takeLogin(const AccountLogin::Outcome& outcome);
    // Its record and login folder (AccountLogin::enter).
    void enter(const AccountLogin::Outcome& outcome, orva3::storage::Storage& storage,
               const AccountLogin::Request& request);
    bool hasLoggedIn() const { return everLoggedIn; }

    // --- records ----------------------------------------------------------
    // One record when the number is enabled and the bound lets it out.
    void writeLog(int code, const orva3::type::PairList& values, const char* method, int line) const;
    void writeLog(int code, orva3::log::RecordValues values, const char* method, int line) const;
    void writeLog(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) const;
    // The record of a place whose values begin with the client's address
    // and port and the user (IPADDRESS, PORT, USER) and go on with
    // following: those three kept formatted while they stay (RecordLead).
    // The same bytes as writeLog with all of them.
    void writeLedLog(const orva3::log::RecordPlace& place, std::initializer_list<std::string_view> following) const;
    // The client's text as records and windows show it (Shift_JIS, escapes
    // for what has no form); shownView: the text itself where nothing
    // changes, else its shown form kept in holder.
    std::string shown(const std::string& text) const;
    std::string_view shownView(const std::string& text, std::string& holder) const override;

    // A wait for the client ran out (3000005).
    void recordTimedOut(int timeout, const char* method, int line) const;
    // The session ends because endWithReason asked (2000060, naming the
    // account): the reason, for the protocol to tell its client.
    std::string recordEndRequested() const;
    // The policy refused an operation (3000061): the command as records
    // name it, where the path leads (shown), and the refused event.
    void policyRefused(const std::string& command, int operation, const std::string& shownPath,
                       orva3::session::Event refused);
    // An upload the quota stopped or refused (3000062), with the bytes
    // kept, and the refused event.
    void quotaReached(const std::string& command, const std::string& shownFile, std::int64_t keptBytes,
                      bool filesFull, const orva3::session::SessionPolicy& policy, orva3::session::Event refused);
    // An upload refused or stopped because its room in the quota could not
    // be asked of the site's store (3000094), with the bytes kept, and the
    // refused event.
    void storeUnavailable(const std::string& command, const std::string& shownFile, std::int64_t keptBytes,
                          orva3::session::Event refused);
    // A new entry's name refused (3000016): a control byte in it, or the
    // storage's NameProblem.
    void nameRefused(const std::string& command, const std::string& shownFile, bool controlByte, int problem) const;
    // A refused event of a request (the policy's, the quota's, a
    // pre-hook's: reason).
    void emitRefused(orva3::session::Event event, const std::string& reason);

    // --- transfers --------------------------------------------------------
    // A transfer that did not complete, its record: 3000007 with why when
    // its file refused a write (fault: FULL, another), none for the quota's
    // LIMIT (3000062 told it as it stopped the upload) or the site's store's
    // UNAVAILABLE (3000094 told it), 3000006 otherwise.
    void recordFailedTransfer(const std::string& command, const std::string& shownFile, std::int64_t bytes,
                              orva3::storage::Fault fault = orva3::storage::Fault::NONE,
                              std::uint32_t error = 0) const;
    // Every transfer's (or listing's) end in /metrics: cause null, complete.
    void countTransfer(const std::string& command, std::int64_t bytes, const char* cause) const;
    // A transfer that began has ended: its event (the request its command,
    // named its path, its bytes), whose subscribers write its records
    // (2000100 ...), its transfer log line and its hooks.
    void emitTransferEvent(orva3::session::Event& event);
    // The same told whole, for a protocol whose transfer ends in one step:
    // one that did not complete (its result FAILED, or fault: a write its
    // file refused) is recorded and counted by its cause ("quota" for
    // LIMIT, "store-unavailable" for UNAVAILABLE, "disk-full" for FULL,
    // "file" for another fault, "connection"
    // without one) and its event is FAILED, one that did is counted; then
    // its event.
    void transferEnded(orva3::session::Event& event, orva3::storage::Fault fault, std::uint32_t error);

    // --- the login's party (AccountLogin), the event records' writer --------
    void record(int code, const orva3::type::PairList& values, const char* method, int line) override;
    void recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) override;
    std::string shownText(const std::string& text) const override;
    std::string recordUser() const override;
    // The client's address scores the offence (see scoresAddress).
    void offend(Offence offence) override;
    // Every event of the session, emitted under the system's names.
    void emit(orva3::session::Event& event) override;
    bool allows(orva3::session::Event& event, std::string& reason) override;

private:
    // Whether the bound lets a record of the code out now; writes the
    // summary of a run left out when one is due.
    bool admitRecord(int code, bool security) const;
    void writeLeftOut(const RecordBound::Scope& scope, RecordBound::Kind kind, const RecordBound::LeftOut& told) const;
    // The session leaves a scope; the last one out tells what is left.
    void leaveScope(RecordBound::Scope& scope) const;
    // Nothing below a warning from a balancer's own connection.
    bool isQuiet(int code) const;
    // The edited account's policy and expiry, as a login makes them.
    void takeAccountEdit();
    void enterDefender(const std::string& address);
    void makeLead() const;

    const orva3::session::Session::Notes notes;
    orva3::session::Session& session;
    Protocol& protocol;
    const char* const source;
    // The records of the session's events (its own subscriber).
    EventRecords eventRecords;
    // Its place among the sessions of the account it logged in to.
    AccountSeat seat;
    // The scope of the account logged in last (null before a login).
    std::shared_ptr<RecordBound::Scope> accountScope;
    // When the logged-in account's expiry passes (0: never).
    std::time_t accountExpiry = 0;
    // The session's count of its account's edits (getAccountEdits) when it
    // last took its account's policy.
    unsigned accountEdits = 0;
    bool everLoggedIn = false;
    // A failed login scored the address already: the session's end without
    // a login does not score it again (one wrong password, one mark).
    bool failedLoginScored = false;
    // What the session does scores its client's address: not a trusted
    // balancer's own connection, nor one whose header was refused.
    bool scoresAddress = true;
    // The address held more sessions than the per-address limit when this
    // one began.
    bool overAddressLimit = false;
    // Refused for readiness (a drain): not the client's fault.
    bool notReady = false;
    // The address the defender counts this session under (left at the
    // end); empty: not counted.
    std::string enteredAddress;
    // writeLedLog's leading values and what they were made from.
    mutable orva3::log::RecordLead recordLead;
    mutable unsigned leadUserChanges = ~0u;
    mutable unsigned leadPeerChanges = ~0u;
};
