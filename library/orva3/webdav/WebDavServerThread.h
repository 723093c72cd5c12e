#pragma once
// The WebDAV engine (RFC 4918, classes 1 and 2) over HTTPS: one client's
// TCP connection and the requests it sends on it, served on the session's
// own thread. One session is one connection: the run of requests a client
// sends on it (keep-alive), authenticated by HTTP Basic over TLS, the first
// accepted login being the session's and later requests with the same
// credentials passing without a second; a session idle for its time-out
// ends, as its client's connection closes.
//
// Why a libmicrohttpd daemon of its own per connection, with no listening
// socket and no thread: the listening server accepts (its defender, PROXY
// header, connection limit and session list hold here as for FTP and
// SFTP), then this session's thread reads the balancer's header, is
// admitted, and hands the connection to its daemon (MHD_add_connection),
// whose events it waits for and runs (MHD_run over the daemon's epoll
// descriptor). So every request, every callback and every record of the
// session runs on the session's own thread, as an FTP or SFTP session's
// do, with nothing handed between threads; the session's end from outside
// is a wake or a shutdown of its socket, as theirs is. One daemon for all
// connections would run requests on its own threads, away from the
// session each belongs to. HTTP itself (parsing, chunked bodies, TLS,
// 100-continue, keep-alive) is libmicrohttpd's.
//
// Paths: a URL below the listener's prefix is made a storage path at the
// edge (DavPath: percent-decoding, UTF-8, refused separators); the
// storage (Storage.h) acts on it only beneath the home, and every change
// goes through the account's policy and quota (SessionFiles).
//
// The server's own rules come in through the virtual operations, as the
// SFTP session's do: who may connect and log in, what is recorded, what a
// failure rule answers. The engine alone serves nobody: its login refuses
// everyone.
//
// Threads: everything runs on the session's own thread, except what the
// views of live sessions read and do through its Session: endWithReason
// rings the wake and the session ends at its next step; disconnect shuts
// the connection down.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <microhttpd.h>

#include "orva3/net/ProxyHeader.h"
#include "orva3/net/SessionNetwork.h"
#include "orva3/net/TransferPace.h"
#include "orva3/net/SocketServerThread.h"
#include "orva3/session/Event.h"
#include "orva3/session/SessionEngine.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/session/UploadLoop.h"
#include "orva3/storage/Storage.h"
#include "orva3/webdav/DavIf.h"
#include "orva3/webdav/WebListener.h"

namespace orva3::webdav {

struct DavExchange;
struct DavDownload;
struct DavZip;

class WebDavServerThread : public session::SessionEngine {
public:
    // The listener's name, as /metrics and the views name its sessions.
    static const char* const LISTENER;  // "webdav"

    // Takes over the connection.
    WebDavServerThread(net::SocketTcp* connection, std::shared_ptr<const WebListener> listener);
    ~WebDavServerThread() override;

    int run() override;
    // HTTP is libmicrohttpd's: no FTP receiver or sender.
    net::RequestReceiver* getRequestReceiver() override { return nullptr; }
    net::ResponseSender* getResponseSender() override { return nullptr; }
    std::string listenerName() const override;

    // A transfer (SessionEngine::Transfer) is a GET's body sent (or cut), a
    // PUT's body stored (or cut), a file a COPY made; its method GET, PUT
    // or COPY.

    // A failure rule's question: FTP's command word and the path it is
    // asked of (MOVE: RNFR of the source, RNTO of the target).
    struct RuleAsk {
        const char* command;
        std::string path;
    };

    // A share link as its page shows it.
    struct ShareView {
        enum class Kind { FILE, FOLDER, DROP } kind = Kind::FILE;
        std::string name;     // the shared file's or folder's own name
        bool locked = false;  // its password is asked and not yet given
    };

protected:
    // --- what the server decides -------------------------------------
    // Before the connection is handed to HTTP: false ends it at once.
    virtual bool processConnect();
    // Behind a balancer: the client its PROXY header names; false ends
    // the connection.
    virtual bool processClientAddress(const std::string& address, int port, bool named);
    virtual void processProxyRefused(const std::string& address, int port, net::ProxyHeader::Fault fault);
    // A request's line (method and URL as sent), before anything else.
    virtual void processReceived(const std::string& method, const std::string& url);
    enum class LoginAnswer { ACCEPTED, REFUSED, ENDS };
    // The credentials of a request, when the session has no login yet (or
    // the request names others); an accepted login calls beginSession.
    virtual LoginAnswer logIn(const std::string& user, const std::string& password);
    // A web client's login just accepted: whether its password brought the
    // account's second factor (its code taken); password then becomes the
    // password alone, what the cookie's later connections log in with.
    virtual bool tookSecondFactor(std::string& password) const;
    // What a failure rule (or the server's state) does with a request:
    // serve it, refuse it (403 with the text), or end the session.
    struct Verdict {
        enum Kind { SERVE, REFUSE, END } kind = SERVE;
        std::string text;
    };
    // A logged-in request about to be served: its method and the rules'
    // questions it asks.
    virtual Verdict processRequest(const std::string& method, const std::vector<RuleAsk>& asks);
    // Its answer's status, just before it goes out.
    virtual void processStatus(const std::string& method, int code);
    virtual void processPolicyRefused(const std::string& method, const std::string& path, int operation,
                                      const std::string& place);
    virtual void processQuotaReached(const std::string& method, const std::string& path, std::int64_t keptBytes,
                                     bool filesFull);
    // An upload refused or stopped because its room in the quota could not
    // be asked of the site's store (503).
    virtual void processStoreUnavailable(const std::string& method, const std::string& path, std::int64_t keptBytes);
    virtual void processNameRefused(const std::string& method, const std::string& path, int problem);
    // A change done: kind MKDIR, RMDIR, DELETE or RENAME (target: where to).
    virtual void processChanged(const std::string& method, session::EventKind kind, const std::string& path,
                                const std::string& target);
    // An upload about to write (operation: upload or overwrite): false
    // refuses it (403) before anything is reserved or written.
    virtual bool processUploadAsked(const std::string& method, const std::string& path, int operation);
    virtual void processTransferEnded(const Transfer& transfer);
    // The session ends because endWithReason asked.
    virtual void processEndRequested();
    // A request its client stopped sending or reading for the time-out.
    virtual void processTimedOut();
    virtual void processEnded();
    // Share links (WebDavServerThreadShare.cpp), below the listener's
    // sharePrefix. The share of a token as this client may use it:
    // OPEN (the view filled, and the session logged in as the share's
    // account with the shared folder as its storage: beginSession),
    // LOCKED (its password not given on this browser: the view filled,
    // nobody logged in), GONE (no such share, or it no longer works),
    // REFUSED (not from this address, or its account refuses the login),
    // ENDS (the session ends). unlocked: the share's password was given.
    // Each refusal its own, so that a visitor is told why: no such link,
    // its time is over, its uses are spent, or not from this address.
    enum class ShareAnswer { OPEN, LOCKED, GONE, EXPIRED, USED_UP, REFUSED, ENDS };
    virtual ShareAnswer openShare(const std::string& token, bool unlocked, ShareView& view);
    // The share's password holds; a wrong one is scored as a wrong
    // login's.
    virtual bool unlockShare(const std::string& token, const std::string& password);
    // One use of the open share counted (a download, a zip, an upload);
    // false at its limit.
    virtual bool takeShareUse();
    // The web client's routes below "api/" that are the server's (an
    // account's shares, its password, its keys), for a logged-in session:
    // false for a route it does not know; else the answer's code and JSON.
    virtual bool processClientApi(const std::string& method, const std::string& route, const std::string& body,
                                  int& code, std::string& json);
    // The web client's single sign-on (WebDavServerThreadSignOn.cpp): what
    // its login page offers (JSON: "single_sign_on", "provider",
    // "password"); the provider's address a login begins at, with the
    // binding its browser keeps in a cookie (false: none can begin now);
    // the provider's answer (its query's arguments, the browser's binding)
    // taken and the session logged in as the account it names
    // (logInSignedOn), or why not: a word the login page explains.
    virtual std::string signOnOptions();
    // The answer to an ACME CA's HTTP-01 challenge of the token
    // (/.well-known/acme-challenge/TOKEN, asked by anyone, before any
    // login): false, answered 404, when none is in flight.
    virtual bool acmeChallengeAnswer(const std::string& token, std::string& keyAuthorization);
    virtual bool beginSignOn(std::string& address, std::string& binding);
    struct SignedOn {
        LoginAnswer answer = LoginAnswer::REFUSED;
        std::string user;     // ACCEPTED: the account's name (UTF-8)
        std::string refusal;  // otherwise: "refused", "unknown", "disabled", "away", ...
    };
    virtual SignedOn finishSignOn(const std::map<std::string, std::string>& query, const std::string& binding);
    // Whether the web client's page may log in with a password (its form,
    // and the cookies such logins made).
    virtual bool clientPasswordAllowed();

    // --- what the server gives ----------------------------------------
    void beginSession(std::unique_ptr<storage::Storage> storage, session::SessionPolicy policy, std::string holder);
    // The web client's cookie the session logged in with ("" for none).
    const std::string& getClientCookie() const { return clientCookie_; }
    // The login being made is a web client's cookie's that proved the
    // account's second factor (see WebLogins): no code is asked again.
    bool isFactorProven() const { return factorProven_; }
    // The login being made is a single sign-on's (its callback, or a
    // later connection of its cookie): no password is asked.
    bool isSignedOn() const { return signedOn_; }
    // The session logged in as a single sign-on's account (logIn, with
    // isSignedOn true while it runs).
    LoginAnswer logInSignedOn(const std::string& user);

private:
    friend struct DavExchange;

    // The steps of run.
    bool settleClientAddress();
    bool openDaemon();
    void serve();
    void closeDaemon();
    // A client that sends a byte now and then never meets the idle
    // time-out: a request's head and body must be whole within the
    // time-out of its first byte, plus a millisecond for each byte of its
    // body (a floor of about 1 kB/s), plus the time the session itself
    // took over the body. Milliseconds left (0 once passed), -1 while no
    // request is being read.
    int requestLeft() const;
    // The connection's next byte may begin a request: its clock starts.
    void noteRequestBytes();

    // libmicrohttpd's callbacks (cls: the session).
    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, std::size_t* uploadSize, void** state);
    static void onCompleted(void* cls, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code);
    static void onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static std::size_t keepEscapes(void* cls, MHD_Connection* connection, char* text);
    static ssize_t readDownload(void* cls, std::uint64_t position, char* buffer, std::size_t most);
    static void freeDownload(void* cls);

    // One request (WebDavServerThread.cpp): its first call, its body.
    MHD_Result begin(MHD_Connection* connection, const std::string& url, const std::string& method, void** state);
    MHD_Result body(DavExchange& exchange, const char* data, std::size_t* size);
    // Its login, its path, the If header and the failure rules: false
    // after an answer, or with closing_ set.
    bool prepare(DavExchange& exchange);
    bool authenticated(DavExchange& exchange);
    // The If header: parsed and held, its tokens taken, then HTTP's own
    // conditions (DavConditions) of the methods that read or change a
    // resource; false after 400, 304 or 412 was answered.
    bool preconditions(DavExchange& exchange);
    bool httpConditions(DavExchange& exchange);
    // The failure rules' questions of a request, and their answer: false
    // after a refusal was answered, or with closing_ set (dropped: the
    // connection closes unanswered).
    std::vector<RuleAsk> asksOf(DavExchange& exchange);
    bool served(DavExchange& exchange);
    void dispatch(DavExchange& exchange);
    void finishBody(DavExchange& exchange);

    // Answers: the only way a response leaves. Each records its status
    // and writes the request's held records before it is queued.
    void answer(DavExchange& exchange, int code, std::string body = std::string(),
                const char* type = "text/plain; charset=utf-8");
    void answerResponse(DavExchange& exchange, int code, MHD_Response* response);
    void answerFault(DavExchange& exchange, storage::Fault fault);
    void answerXml(DavExchange& exchange, int code, std::string xml);
    // An answer of the policy's refusal (403), recorded.
    void answerRefused(DavExchange& exchange, const std::string& path, const session::SessionFiles::Answer& answer);
    // The quota's (507), recorded.
    void answerQuota(DavExchange& exchange, const std::string& path, std::int64_t kept, bool filesFull);
    // A refusal of the quota's room, recorded: the quota's 507, or 503 when
    // the site's store could not be asked for it (answerResponse adds its
    // Retry-After). The status; answered too unless only is set.
    int answerShort(DavExchange& exchange, const std::string& path, std::int64_t kept,
                    const session::SessionFiles::Answer& answer, bool statusOnly = false);
    // A 503's Retry-After: the longest pause before the store is tried again.
    static constexpr const char* RETRY_AFTER_SECONDS = "30";
    // A check's answer: true when it allows, else the refusal answered.
    bool passes(DavExchange& exchange, const std::string& path, const session::SessionFiles::Answer& answer);

    // The methods (WebDavServerThreadFiles.cpp, ...Folders.cpp, ...Locks.cpp).
    void handleOptions(DavExchange& exchange);
    void handleGet(DavExchange& exchange, bool head);
    void startPut(DavExchange& exchange);
    void writePut(DavExchange& exchange, const char* data, std::size_t size);
    // The upload's end (stopPut: its transfer, when the quota or a write
    // stops it early), then its answer once the body is in (endPut).
    void stopPut(DavExchange& exchange);
    void endPut(DavExchange& exchange);
    void handlePropfind(DavExchange& exchange);
    void handleProppatch(DavExchange& exchange);
    void handleMkcol(DavExchange& exchange);
    void handleDelete(DavExchange& exchange);
    void handleCopyMove(DavExchange& exchange, bool move);
    void handleLock(DavExchange& exchange);
    void handleUnlock(DavExchange& exchange);

    // The web client (WebDavServerThreadClient.cpp): its URLs, its pages,
    // its login by a cookie and its token, its JSON API.
    bool isClientUrl(const std::string& url) const;
    // A client's request: its page or login answered (false), or its
    // files' path found and its login held (true); false after an answer
    // or with closing_ set.
    bool prepareClient(DavExchange& exchange);
    bool cookieAuthenticated(DavExchange& exchange);
    void handleClientPage(DavExchange& exchange, const std::string& name);
    void handleClientLogin(DavExchange& exchange);
    void handleClientLogout(DavExchange& exchange);
    void handleClientMe(DavExchange& exchange);
    // Single sign-on's routes: "login-options", "oidc/start",
    // "oidc/callback" (false: not one of them).
    bool handleClientSignOn(DavExchange& exchange, const std::string& route);
    void handleClientList(DavExchange& exchange);
    // A folder as a zip (WebDavServerThreadZip.cpp), streamed as it is
    // read; or the items of it its "names" argument chooses.
    void handleClientZip(DavExchange& exchange);
    // The files and folders below a folder that the policy lets the
    // account list and download, named in the archive below named ("" or
    // "a/"); false when they do not fit a zip.
    bool zipItems(const std::string& path, DavZip& zip, const std::string& named = std::string());
    // The items the names choose in the folder (a file, or a folder with
    // what lies below it); false when they do not fit a zip.
    bool zipChosen(const std::string& folder, const std::string& names, DavZip& zip);
    static ssize_t readZip(void* cls, std::uint64_t position, char* buffer, std::size_t most);
    static void freeZip(void* cls);
    // The zip's current file ends (completed: read to its end).
    void endZipFile(DavZip& zip, bool completed);
    // A share link's request: its page, its password, or its files' path
    // found and its login held (true); false after an answer or with
    // closing_ set.
    bool isShareUrl(const std::string& url) const;
    void handleAcmeChallenge(DavExchange& exchange);
    bool prepareShare(DavExchange& exchange);
    bool openedShare(DavExchange& exchange, const std::string& token, const std::string& route);
    bool shareRoute(DavExchange& exchange, const std::string& token, const std::string& route);
    void handleShareUnlock(DavExchange& exchange, const std::string& token);
    void answerJson(DavExchange& exchange, int code, const std::string& json, const std::string& cookie = std::string());
    // An upload's offset the client asked (Upload-Offset, the web
    // client's resume): 0 without one, -1 for one that does not parse.
    static std::int64_t uploadOffsetOf(DavExchange& exchange);

    // Shared steps.
    // The lock key of a path (its location with "/"); "" for one that
    // leads nowhere.
    std::string keyOf(const std::string& path);
    // The path's locks (and, below, those under it) let the session change
    // it with the tokens the request submitted; false after 423 was
    // answered.
    bool unlocked(DavExchange& exchange, const std::string& path, bool below);
    // The entity tag of an entry, quoted: the storage's strong one (see
    // Entry::entityTag); a weak one of its size and time for a file whose
    // storage tells none, which no If-Match or If-Range takes; "" for a
    // folder.
    static std::string entityTag(const storage::Entry& entry);
    // An answer's validators: the ETag and Last-Modified of an entry.
    static void addValidators(MHD_Response* response, const storage::Entry& entry);
    // A new entry's name the storage can hold; false after the refusal was
    // answered and recorded.
    bool storableName(DavExchange& exchange, const std::string& path);
    // Removes what a path names, a folder with all it holds; the first
    // failure's status (0: done).
    int removeTree(DavExchange& exchange, const std::string& path, bool folder);
    // Copies what a path names to target (a folder with all it holds when
    // deep); the first failure's status (0: done).
    int copyTree(DavExchange& exchange, const std::string& from, const std::string& to, bool folder, bool deep);
    int copyFile(DavExchange& exchange, const std::string& from, const std::string& to);
    // An empty new file (a LOCK of a name that is not there), as an upload
    // of nothing; its status (0: made).
    int copyNothing(DavExchange& exchange, const std::string& path);
    // A transfer's end (its file closed first).
    void endTransfer(Transfer& transfer);

    std::shared_ptr<const WebListener> listener_;
    MHD_Daemon* daemon_ = nullptr;
    // The account's name as locks know their holder.
    std::string holder_;
    // The credentials the session logged in with ("user:password").
    std::string credentials_;
    // The web client's cookie the session logged in with ("" for none).
    std::string clientCookie_;
    bool factorProven_ = false;
    bool signedOn_ = false;
    // The share link the session logged in by ("" for none), as it opened.
    std::string shareToken_;
    ShareView shareView_;
    // The connection's copy of the socket, held by libmicrohttpd.
    int httpDescriptor_ = -1;
    bool connectionClosed_ = false;
    // The whole-request deadline (see requestOverdue): the tick of the
    // current request's first byte (0 between requests), its body's bytes
    // so far, the time the session itself spent on them (writes, the
    // account's pace), and whether its answer is on its way (the request
    // read whole: the idle time-out alone holds from there).
    ULONGLONG requestBegan_ = 0;
    std::uint64_t requestBodyBytes_ = 0;
    ULONGLONG requestServerTime_ = 0;
    bool answering_ = false;
    // A request is dropped unanswered: its connection closes.
    bool closing_ = false;
};

}  // namespace orva3::webdav
