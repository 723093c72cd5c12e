#pragma once
// The server's WebDAV session: WebDAV's mapping of its requests and
// answers onto the server's session (ServerSession, the same for every
// protocol: the records and their bound, the login, the defender,
// admission, failure rules, drain, expiry, transfers' records and counts),
// as ThreadOrvaFtpServer maps FTP's and ThreadOrvaSftpServer SFTP's. What
// is WebDAV's own stays here: HTTP's answers to a login (401 again, or the
// connection closed), the failure rules matched by the FTP command word of
// a request (GET: RETR, PUT: STOR, DELETE: DELE or RMD, MKCOL: MKD, MOVE:
// RNFR and RNTO, COPY: RETR and STOR, PROPFIND: LIST; a dropped request
// closes the connection unanswered), a request's method and URL in its
// records, and which step makes a balancer's own connection a session (a
// request). /metrics counts its sessions, logins and transfers by the
// listener "webdav"; the port is the listener "web" of the listening
// server, under which a connection refused at its accept is counted.
//
// One session is one connection (see WebDavServerThread); the web client
// to come keeps its browser session with a cookie above the same login
// and the same fences.
//
// Threads: everything runs on the session's own thread except what the
// views of live sessions read and do through its Session.
//
// Names: HTTP's are UTF-8; the accounts and every record are the system's
// Shift_JIS, and every record shows the client's text through shown().
#include <memory>
#include <string>
#include <vector>

#include "../session/ServerSession.h"
#include "orva3/webdav/WebDavServerThread.h"

class ThreadOrvaWebServer : public orva3::webdav::WebDavServerThread, private ServerSession::Protocol {
public:
    ThreadOrvaWebServer(orva3::net::SocketTcp* connection, std::shared_ptr<const orva3::webdav::WebListener> listener);
    ~ThreadOrvaWebServer() override;

    int run() override;
    // Counts the connection under its peer's address in the defender at
    // the accept (see ThreadOrvaFtpServer::countPeerAtAccept).
    void countPeerAtAccept();

protected:
    // The failure rules of "CONNECT", then admission: over the connection
    // limit, over the defender's per-address limit, a draining node: the
    // connection is closed before its TLS handshake.
    bool processConnect() override;
    bool processClientAddress(const std::string& address, int port, bool named) override;
    void processProxyRefused(const std::string& address, int port, orva3::net::ProxyHeader::Fault fault) override;
    void processReceived(const std::string& method, const std::string& url) override;
    LoginAnswer logIn(const std::string& user, const std::string& password) override;
    Verdict processRequest(const std::string& method, const std::vector<RuleAsk>& asks) override;
    void processStatus(const std::string& method, int code) override;
    void processPolicyRefused(const std::string& method, const std::string& path, int operation,
                              const std::string& place) override;
    void processQuotaReached(const std::string& method, const std::string& path, std::int64_t keptBytes,
                             bool filesFull) override;
    void processStoreUnavailable(const std::string& method, const std::string& path, std::int64_t keptBytes) override;
    void processNameRefused(const std::string& method, const std::string& path, int problem) override;
    void processChanged(const std::string& method, orva3::session::EventKind kind, const std::string& path,
                        const std::string& target) override;
    bool processUploadAsked(const std::string& method, const std::string& path, int operation) override;
    void processTransferEnded(const Transfer& transfer) override;
    void processEndRequested() override;
    void processTimedOut() override;
    // Share links (ThreadOrvaWebServerShares.cpp): the share's checks, then
    // a login as its account (AccountLogin, by share) with the shared
    // folder's storage (ShareStorage) beneath the account's home.
    ShareAnswer openShare(const std::string& token, bool unlocked, ShareView& view) override;
    bool unlockShare(const std::string& token, const std::string& password) override;
    bool takeShareUse() override;
    // The account's own routes of the web client (its password, keys,
    // second factor and share links) are the API's, with the session's
    // account as their caller (AccountHolder.h): "holders/NAME/..." as the
    // API names them, and the page's earlier names, "account/..." and
    // "shares...", for the session's own account.
    bool processClientApi(const std::string& method, const std::string& route, const std::string& body, int& code,
                          std::string& json) override;

    // Single sign-on (ThreadOrvaWebServerSignOn.cpp, WebSignOn.h): the
    // provider's answer taken, then a login as the account its ID token
    // names (AccountLogin, Request::signedOn: every step but the password).
    std::string signOnOptions() override;
    // The site certificate's challenges in flight (SiteCertificates.h).
    bool acmeChallengeAnswer(const std::string& token, std::string& keyAuthorization) override;
    bool beginSignOn(std::string& address, std::string& binding) override;
    SignedOn finishSignOn(const std::map<std::string, std::string>& query, const std::string& binding) override;
    bool clientPasswordAllowed() override;

private:
    // The web client's login: the cookie keeps the password alone when
    // the login's password brought the code of the account's factor.
    bool tookSecondFactor(std::string& password) const override;

    // ServerSession's Protocol: HTTP's names are UTF-8.
    bool namesInUtf8() const override { return true; }
    orva3::storage::Storage* policyStorage() override { return getStorage(); }
    void takePolicy(orva3::session::SessionPolicy policy) override { replacePolicy(std::move(policy)); }

    // The failure rule that applies to the FTP command word, recorded;
    // found false: none, or one WebDAV has nothing to do with (a connect
    // rule's greeting).
    FailureRules::Match failureRule(const std::string& command, const std::string& argument);
    // The event of a request on a path (UTF-8, below the home).
    orva3::session::Event fileEvent(orva3::session::EventKind kind, const std::string& request,
                                    const std::string& path, const std::string& target = std::string()) const;
    std::string shown(const std::string& text) const { return server.shown(text); }
    // A share link's refusal, recorded (3000720) with why.
    void shareRefused(const std::string& share, const char* reason);
    // The share the session logged in by: its token, its id.
    std::string shareToken;
    std::string shareId;
    // The session's login: a directory (LDAP) user's, whose second factor
    // is the directory's; one whose password brought its code.
    bool fromDirectory = false;
    bool codeTaken = false;
    // A single sign-on's login refused: the word its login page explains
    // ("unknown", "disabled", ...; "" for none to show: the session ends).
    std::string signOnRefusal;
    // A single sign-on refused before any login (3000721), with why.
    void signOnRefused(const std::string& user, const std::string& reason);

    ServerSession server;
};
