#pragma once
// The web console's HTTPS server (libmicrohttpd, TLS only, the certificate
// store's pair at each handshake, CertificateStore.h): the pages (static files carried inside the program), the
// administrators' login (ConsoleAdmins.h, with the second factor when they
// have one) and, for a logged-in administrator, the admin API's route
// table under /api, so that the console does what orva-ftpd-admin and the
// API do, through the same operations. Every change needs the session's
// CSRF token in the X-CSRF-Token header; every response forbids inline
// script and framing (Content-Security-Policy). A banned address is
// closed at accept, and a failed login scores its address with the
// defender as a failed FTP login does. Each request leaves the admin API's
// record (ApiServer::record) naming the administrator and the address, but
// the console's own page views (the page, its files, who is logged in, the
// charts' samples) and a login asked for its code, which leave a debug
// record (1000061) alone.
//
//   GET  /                 the page; /static/NAME its files
//   GET  /favicon.ico      the console's icon (/static/icon.svg)
//   POST /session          log in: {"name", "password", "code"} -> {"name", "csrf", "role",
//                          "permissions"} and the cookie; a disabled administrator is refused
//   GET  /session          who is logged in (and the CSRF token again) or 401
//   DELETE /session        log out
//   POST /session/password {"password", "new_password"}: the administrator's
//                          own new password; its other sessions end
//   GET  /session          also says whether the administrator has a second factor,
//                          its role and the permissions it holds (RoleRights.h)
//   POST /session/totp     a new second factor's key, its otpauth:// address and
//                          QR code (QrCode.h), held with the session
//   PUT  /session/totp     {"code"}: a code of that key stores it, with recovery
//                          codes answered once; the other sessions end
//   DELETE /session/totp   {"password"}: the factor removed; the other sessions end
//   GET  /history          the last hour's samples for the charts (ConsoleHistory.h)
//   GET  /login-options, /oidc/start, /oidc/callback: single sign-on
//                          (ConsoleSignOn.h); with the password login turned
//                          off there, POST /session is refused (403)
//   *    /api/...          the admin API's routes, a write only where the
//                          administrator's role permits its route group
//                          (RoleRights::neededFor; 403 naming the role otherwise,
//                          recorded under its name as every request is)
//
// Threads: libmicrohttpd's pool answers requests (the routes and the
// logins are safe to use from several); start and stop come from the
// program's main thread, and stop waits for the pool.
#include <memory>
#include <string>

#include "../administration/ConsoleAdmins.h"
#include "../api/ApiRoutes.h"
#include "../api/RequestDeadlines.h"
#include "ConsoleHistory.h"
#include "ConsoleLogins.h"
#include "ConsoleSignOn.h"

struct MHD_Daemon;

class ConsoleServer {
public:
    static const char* const COOKIE;  // "orva-console"
    static const char* const CSRF_HEADER;  // "X-CSRF-Token"
    static constexpr std::size_t MAX_BODY = 64 * 1024;
    // A restore's body is a whole backup (Backup.h).
    static constexpr std::size_t MAX_RESTORE_BODY = 16 * 1024 * 1024;

    // The routes must outlive the server.
    explicit ConsoleServer(const ApiRoutes& routes);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Listens at the IPv4 address (empty: every address) and port, TLS with
    // the pair the certificate store holds when each connection shakes
    // hands (a store that holds none fails the handshake); the
    // administrators are the data folder's (Win32 form). False with why in
    // reason.
    bool start(const std::string& address, int port, const std::string& dataDir, std::string& reason);
    void stop();

    // One request: its cookie's token, the CSRF header's value and the
    // client's address (without the port) beside it; ownPage: whether it
    // is one of the console's own page views (recorded at debug level).
    // Public for the daemon's callback and the tests.
    // binding: the single sign-on's cookie (ConsoleSignOn.h).
    ApiResponse answer(ApiRequest& request, const std::string& cookie, const std::string& csrf,
                       const std::string& address, bool& ownPage, const std::string& binding = std::string());

    // The listener's requests' deadline (RequestDeadlines.h); null while
    // it is stopped. For the daemon's callbacks.
    RequestDeadlines* requestDeadlines() const { return deadlines.get(); }

private:
    const ApiRoutes& routes;
    MHD_Daemon* daemon = nullptr;
    std::unique_ptr<RequestDeadlines> deadlines;
    std::string dataDir;
    ConsoleLogins logins;
    ConsoleHistory history;
    ConsoleSignOn signOn;

    ApiResponse login(const ApiRequest& request, const std::string& address, bool& codeAsked);
    ApiResponse secondFactor(const ApiRequest& request, const ConsoleLogins::Session& session,
                             const ConsoleAdmins::Admin& admin, const std::string& cookie, const std::string& address);
    ApiResponse changePassword(const ApiRequest& request, const ConsoleAdmins::Admin& admin, const std::string& cookie,
                               const std::string& address);
};
