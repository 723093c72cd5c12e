#pragma once
// One live session of any protocol, as every view of the live sessions sees
// it: the Sessions page, the admin API's directory, the store's registry,
// the account's revocation and the service's drain. The protocol's engine
// (FTP's ServerFtpThread, SFTP's) derives from it and tells it what happens;
// the views read it and may end it, and never need to know the protocol.
//
// What it holds: the client's address and port (the connection's peer, or
// the client a trusted balancer's header named), the protocol and the
// listener it came through, when it began (its greeting), the user it names
// and whether it is logged in, the account and home of its login, the
// request being served, the transfer running, whether its connection
// runs TLS, and whether it is a trusted balancer's own connection (its
// health check), which the views leave out until it does more than a
// check.
//
// Threads: the session's own thread tells (the protected notes); any thread
// reads through the public accessors and may end it (endWithReason,
// disconnect). One lock guards the texts; flags are atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "orva3/session/Events.h"
#include "orva3/session/ResolvedAccount.h"
#include "orva3/storage/StorageLocation.h"
#include "orva3/type/DateTime.h"

namespace orva3::session {

class Session {
public:
    // What the administrator is shown of a session.
    struct Activity {
        std::string account;  // the account logged in to ("" before a login)
        std::string home;     // the home folder it was confined to, as shown (its location's)
        storage::StorageLocation location;  // where that home's files are
        std::string command;  // the request being served or last served
        bool transferring = false;
        std::int64_t transferBytes = 0;
        std::int64_t transferMilliseconds = 0;  // since the transfer began
        bool tls = false;  // the connection runs TLS
    };

    // protocol: "ftp", "sftp", ... as records and views name it.
    explicit Session(std::string protocol);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& getProtocol() const;
    // The listener it came through, as /metrics names it.
    virtual std::string listenerName() const = 0;
    // Its id among the server's sessions (the Sessions page's, the API's,
    // its events'): a count of the sessions of every protocol made since
    // the process began, from 1, so no two of its life share one (a
    // thread's id, which the system hands out again, would).
    long long getSessionId() const { return id_; }
    // Not ended yet.
    virtual bool isRunning() = 0;

    // The user the session names (as the records show it: an anonymous
    // client as "anonymous|address"); "" before one is named.
    std::string getUser() const;
    // Counts the user name's changes: the session's own thread tells by it
    // that what it keeps of the name is still the name, without a copy.
    unsigned getUserChanges() const { return userChanges_; }
    // Counts the client's address's changes, as getUserChanges does.
    unsigned getPeerChanges() const { return peerChanges_; }
    bool isLoggedIn() const;
    // The client's address and port; "" and 0 when it has none.
    std::string getIpAddress() const;
    int getPort() const;
    // When its greeting went out (cleared before).
    type::DateTime getConnectTime() const;
    // Whether its greeting (or key exchange) went out: before it, a
    // connection through a balancer may still turn out to be the
    // balancer's own check (any thread).
    bool hasConnected() const { return connected_.load(); }
    Activity getActivity() const;
    // The account its login resolved (and an edit since made anew); its
    // source NONE before a login (any thread: a copy).
    ResolvedAccount getResolvedAccount() const;
    // True from a request taken to be served until its final answer: a
    // transfer from its request to its end (any thread).
    bool isServingCommand() const;
    // Milliseconds since the session last had something to do: its last
    // request, or the final answer of the one it served (from its start
    // before either); 0 while it serves a request (any thread).
    unsigned long long idleMilliseconds() const;
    // A trusted balancer's own connection (its header named no client):
    // a health check, counted but neither recorded nor listed, until it
    // does more than a check (any thread).
    bool isBalancersOwn() const { return balancersOwn_.load(); }

    // From any thread: the session ends at once, whatever it waits for,
    // and tells its client why where its protocol can (the first reason
    // given is kept: endReason). False when it has ended or is ending
    // already.
    bool endWithReason(const std::string& reason);
    // From any thread: its connections are shut down at once; its own
    // thread then notices and ends.
    virtual void disconnect() = 0;
    // From any thread: its account was edited and the session may go on;
    // its own thread takes the account's new policy at its next request.
    void noteAccountEdited() { ++accountEdits_; }
    // Counts those edits: the session's own thread tells by it whether one
    // came since it last looked.
    unsigned getAccountEdits() const { return accountEdits_.load(); }

    // What the session's own thread tells, handed by the protocol's
    // session (notes(), protected) to the server's session that keeps its
    // records, login and rules for it: the notes below, no more. A copy
    // is valid while the session lives.
    class Notes {
    public:
        Session& session() const { return *session_; }
        void setPeer(const std::string& address, int port) const { session_->setPeer(address, port); }
        void setUser(const std::string& user) const { session_->setUser(user); }
        void setLoggedIn(bool loggedIn) const { session_->loggedIn = loggedIn; }
        void noteConnected() const { session_->noteConnected(); }
        void noteLogin(const ResolvedAccount& account) const { session_->noteLogin(account); }
        void noteActive() const { session_->noteActive(); }
        std::string endReason() const { return session_->endReason(); }
        void noteBalancersOwn(bool own) const { session_->balancersOwn_ = own; }
        void emitEvent(Event& event) const { session_->emitEvent(event); }
        bool allowsEvent(Event& event, std::string& reason) const { return session_->allowsEvent(event, reason); }
        void addOwnSubscriber(EventSubscriber* subscriber) const { session_->addOwnSubscriber(subscriber); }

    private:
        friend class Session;
        explicit Notes(Session& session) : session_(&session) {}
        Session* session_;
    };

protected:
    // The notes, for the protocol's session to hand on (see Notes).
    Notes notes() { return Notes(*this); }
    // The protocol's end from another thread (see endWithReason).
    virtual bool requestEnd() = 0;
    // The reason endWithReason was given ("" none).
    std::string endReason() const;

    void setPeer(const std::string& address, int port);
    void setUser(const std::string& user);
    void noteConnected();
    // The account a login resolved, or the same account as an edit made
    // it anew.
    void noteLogin(const ResolvedAccount& account);
    void noteCommand(const std::string& command);
    void noteServing(bool serving);
    // The session has something to do now (see idleMilliseconds).
    void noteActive();
    // A transfer's progress (its start the first time), and its end.
    void noteTransfer(std::int64_t bytes);
    void noteTransferEnded();
    void noteTls();

    // What the session did, to its own subscribers (added with
    // addOwnSubscriber: its records) and then the process's (Events):
    // the session's part of it filled in first (protocol, listener, id,
    // account and user in UTF-8, the client's address and port). Every
    // protocol calls it where each act ends. Session thread only.
    void emitEvent(Event& event);
    // Whether the process's pre-hooks let the act go on (its part filled
    // in as for emitEvent); the session waits for the answer. reason: why
    // not.
    bool allowsEvent(Event& event, std::string& reason);
    // A subscriber of this session's events alone, owned by the session
    // (it outlives every emit). Before the session runs.
    void addOwnSubscriber(EventSubscriber* subscriber);

    // Set by the session's own thread; read by any.
    std::atomic<bool> loggedIn{false};

private:
    const std::string protocol_;
    const long long id_;
    mutable std::mutex lock_;
    std::string user_;
    // See getUserChanges; only the session's own thread names its user.
    std::atomic<unsigned> userChanges_{0};
    std::atomic<unsigned> peerChanges_{0};
    std::atomic<unsigned> accountEdits_{0};
    std::string address_;
    int port_ = 0;
    type::DateTime connectTime_;
    ResolvedAccount account_;
    std::string command_;
    std::string endReason_;
    // A transfer's start (GetTickCount64) and the bytes its progress last
    // reported; 0 start: none runs.
    unsigned long long transferStart_ = 0;
    std::int64_t transferBytes_ = 0;
    bool tls_ = false;
    std::atomic<bool> serving_{false};
    std::atomic<bool> balancersOwn_{false};
    std::atomic<bool> connected_{false};
    // When the session last had something to do (GetTickCount64).
    std::atomic<unsigned long long> lastActive_{0};
    std::vector<EventSubscriber*> ownSubscribers_;
    void fillEvent(Event& event) const;
};

}  // namespace orva3::session
