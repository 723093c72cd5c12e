/*
 * Serves the web console over HTTPS with libmicrohttpd. onRequest() gathers a request's body, has
 * answer() make the reply, then records and sends it. answer() goes from the open to the guarded:
 * static pages, single sign-on and login first, then the session, the administrator's present
 * state, the CSRF token and the role, and last the API routes. A change of password or second
 * factor changes the administrator's stamp, so those paths hand the new stamp to the session
 * table. start() and stop() bracket the daemon, its deadlines and the history thread; requests run
 * on several threads at once.
 */
#include "ConsoleServer.h"

#include <cstring>

#include "../records/TotpKey.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <ctime>

#include "../administration/ConsoleAdmins.h"
#include "../administration/RoleRights.h"
#include "../api/ApiLanguage.h"
#include "../api/ApiServer.h"
#include "../api/HttpDaemon.h"
#include "../certificates/HttpsCertificates.h"
#include "../defender/Defender.h"
#include "../records/AccountPassword.h"
#include "ConsoleAccountFactor.h"
#include "../qrcode/QrCode.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/lib/EmbeddedFile.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

extern const EmbeddedFile CONSOLE_STATIC_FILES[];

const char* const ConsoleServer::COOKIE = "orva-console";
const char* const ConsoleServer::CSRF_HEADER = "X-CSRF-Token";

namespace {

const char* const SOURCE_NAME = "ConsoleServer";
// The console's answer to a request of its own pages (the page, its files
// and icon, who is logged in, the charts' samples, a login's question for
// the second factor's code): a debug record, so that neither the log nor
// the recent refusals fill with the console's own page views.
constexpr int MESSAGE_OWN_PAGE = 1000061;

// These three are unsigned int because they travel through MHD_start_daemon's variable arguments,
// where nothing converts them to the type the option reads.
constexpr unsigned int CONNECTION_LIMIT = 32;
// Used twice in start(): as libmicrohttpd's own limit on an inactive connection and as the limit
// given to RequestDeadlines.
constexpr unsigned int CONNECTION_TIMEOUT_SECONDS = 30;
constexpr unsigned int THREADS = 4;

// No inline script or style, nothing from elsewhere, no framing.
const char* const SECURITY_POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

const char* contentTypeOf(const std::string& name)
{
    // The size is tested first so that the subtraction cannot wrap on a short name. For "app.js"
    // and ".js" it compares 3 characters from position 3.
    const auto endsWith = [&name](const char* end) {
        const std::string tail = end;
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".svg") || endsWith(".ico")) return "image/svg+xml";
    // With the nosniff header that send() adds, a browser takes this type as it stands, so a new
    // kind of page file needs a line of its own above.
    return "application/octet-stream";
}

ApiResponse staticFile(const std::string& name)
{
    const EmbeddedFile* file = findEmbedded(CONSOLE_STATIC_FILES, name);
    if (file == nullptr) return ApiResponse::error(404, "no such page");
    ApiResponse response = ApiResponse::text(200, contentTypeOf(name),
                                             std::string(reinterpret_cast<const char*>(file->data), file->size));
    // Lets a browser keep the file but makes it ask again before using it; send() sees this header
    // and leaves its own no-store out.
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

std::string cookieOf(const std::string& token, bool ending)
{
    // Name and path must be the same at login and logout, or the browser would keep the old cookie
    // beside the emptied one. Max-Age=0 makes it drop the cookie at once.
    return std::string(ConsoleServer::COOKIE) + "=" + token + "; Path=/; Secure; HttpOnly; SameSite=Strict" +
           (ending ? "; Max-Age=0" : "");
}

// A refusal of a login: 401 naming the field, with the reason recorded.
ApiResponse loginRefused(const std::string& field, const std::string& shown, const std::string& recorded)
{
    // The browser gets the text shown and the field at fault, while the reason recorded can also
    // name the administrator and what went wrong.
    ApiResponse response = ApiResponse::json(401, {{"error", shown}, {"field", field}});
    response.reason = recorded;
    return response;
}

// A hash no password matches, checked when the name is unknown so that a
// wrong name takes as long as a wrong password.
const std::string& decoyHash()
{
    // Made on the first call and then shared by the daemon's threads; the language makes the
    // initialisation of a local static thread-safe.
    static const std::string hash = AccountPassword::yescrypt("a decoy no administrator has");
    return hash;
}

std::string addressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr) return "unknown";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    // The text is still empty for a family other than the two above or after a failed conversion;
    // callers then get a word and not an empty address.
    return text[0] != '\0' ? text : "unknown";
}

// The pair the connection's handshake takes, and its requests' deadline.
void onConnection(void* deadlines, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code)
{
    // libmicrohttpd takes one connection callback, so this one passes the notice on to both. The
    // closure registered in start() is the deadlines' object; the certificates are given none.
    HttpsCertificates::onConnection(nullptr, connection, socketContext, code);
    RequestDeadlines::onConnection(deadlines, connection, socketContext, code);
}

MHD_Result admitAddress(void*, const sockaddr* address, socklen_t)
{
    // Asked when the connection is accepted, before the TLS handshake, so a refused address costs
    // no handshake. Failed logins are scored with the same Defender under the same form of the
    // address.
    return Defender::global().admit(addressText(address)) ? MHD_YES : MHD_NO;
}

MHD_Result send(MHD_Connection* connection, const ApiResponse& answer)
{
    // Copied because the answer is gone soon after onRequest() returns, while libmicrohttpd may
    // send the body later.
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    MHD_add_response_header(response, "Content-Security-Policy", SECURITY_POLICY);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Strict-Transport-Security", "max-age=31536000");
    bool cached = false;
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
        cached = cached || name == "Cache-Control";
    }
    // Answers can hold keys, CSRF tokens or account data, so a browser is told not to store them
    // unless the route set Cache-Control itself. The name is matched exactly, capitals included.
    if (!cached) MHD_add_response_header(response, "Cache-Control", "no-store");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(answer.status), response);
    // Gives up this function's reference only; a queued response is held by the connection until
    // it has been sent.
    MHD_destroy_response(response);
    return queued;
}

void recordOwnPage(const ApiRequest& request, const ApiResponse& answer)
{
    // Asked first so that the values are not built while the debug record is off.
    if (!orva3::log::Logger::isEnabled(MESSAGE_OWN_PAGE)) return;
    using orva3::convert::CodecShownText;
    orva3::type::PairList values;
    values.add("METHOD", CodecShownText::fromUtf8(request.method));
    values.add("PATH", CodecShownText::fromUtf8(request.path));
    values.add("CALLER", CodecShownText::fromUtf8(request.caller));
    values.add("CODE", std::to_string(answer.status));
    orva3::log::Logger::output(MESSAGE_OWN_PAGE, values, SOURCE_NAME, "answer", __LINE__);
}

MHD_Result onRequest(void* serverData, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* uploadData, size_t* uploadSize, void** state)
{
    // libmicrohttpd calls this several times for one request: with the headers, with pieces of the
    // body and once at the end. The local request starts empty in each call; what has to last
    // between calls hangs on state.
    ApiRequest request;
    bool tooLarge = false;
    // A restore has a limit of its own, chosen by the exact path; anything more in the path, even
    // a closing slash, gets the ordinary limit.
    const std::size_t limit =
        std::strcmp(url, "/api/restore") == 0 ? ConsoleServer::MAX_RESTORE_BODY : ConsoleServer::MAX_BODY;
    // Read before gather(), which lowers *uploadSize by what it took: 4096 offered and 0 left
    // count as 4096 bytes for the deadline.
    const std::size_t offered = *uploadSize;
    const httpDaemon::Gathered gathered =
        httpDaemon::gather(connection, url, method, uploadData, uploadSize, state, limit, request, tooLarge);
    RequestDeadlines* deadlines = static_cast<ConsoleServer*>(serverData)->requestDeadlines();
    if (deadlines != nullptr) {
        if (gathered == httpDaemon::Gathered::COMPLETE) deadlines->whole(connection);
        else deadlines->bodyTaken(connection, offered - *uploadSize);
    }
    if (gathered != httpDaemon::Gathered::COMPLETE) return MHD_YES;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const std::string address = addressText(info != nullptr ? info->client_addr : nullptr);
    const char* cookie = MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, ConsoleServer::COOKIE);
    const char* csrf = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, ConsoleServer::CSRF_HEADER);
    const char* binding = MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, ConsoleSignOn::BINDING_COOKIE);
    bool ownPage = false;
    // A request over the limit does not reach answer(), so ownPage stays false and the 413 is
    // recorded with the API's requests.
    ApiResponse answer = tooLarge ? ApiResponse::error(413, "request body too large")
                                  : static_cast<ConsoleServer*>(serverData)->answer(
                                        request, cookie != nullptr ? cookie : "", csrf != nullptr ? csrf : "", address,
                                        ownPage, binding != nullptr ? binding : "");
    // answer() names the caller once the session is known; a request that ended without one, such
    // as a refused login, is recorded under its address.
    if (request.caller.empty()) request.caller = "console " + address;
    if (ownPage)
        recordOwnPage(request, answer);
    else
        ApiServer::record(request, answer);
    // Comes after the record, which so keeps the answer as the route made it.
    ApiLanguage::answerIn(request.language, answer);
    return send(connection, answer);
}

// The administrator of the name as the file holds it now; false when it
// is not there (removed) or the file does not read.
bool administratorNamed(const std::string& dataDir, const std::string& name, ConsoleAdmins::Admin& found)
{
    std::vector<ConsoleAdmins::Admin> admins;
    // An unreadable file counts as no such administrator: a session then ends rather than going on
    // with rights that cannot be checked.
    if (!ConsoleAdmins::list(dataDir, admins).done()) return false;
    for (const ConsoleAdmins::Admin& admin : admins)
        if (admin.name == name) {
            found = admin;
            return true;
        }
    return false;
}

// The administrator a single sign-on's session acts as: the role the
// provider's groups gave it, or the listed administrator's own. A listed
// one disabled or removed since (when its role was the list's), or single
// sign-on turned off, ends the session.
bool signedOnAdministrator(const std::string& dataDir, const ConsoleLogins::Session& session,
                           ConsoleAdmins::Admin& admin)
{
    if (!ConsoleSignOn::offered()) return false;
    ConsoleAdmins::Admin listed;
    const bool isListed = administratorNamed(dataDir, session.name, listed);
    // A listed but disabled administrator is out even when the provider gave the role. One who is
    // not listed passes only with a role from the provider.
    if (isListed && !listed.enabled) return false;
    if (session.role.empty()) {
        if (!isListed) return false;
        admin = listed;
    } else {
        admin.name = session.name;
        admin.role = session.role;
        admin.permissions = session.permissions;
    }
    // Its password and factor are the provider's, never the list's.
    admin.hash.clear();
    admin.secret.clear();
    admin.recovery.clear();
    return true;
}

// What the administrator's role lets it change, for the page to leave out
// what it would be refused.
nlohmann::json rightsOf(const ConsoleAdmins::Admin& admin)
{
    return {{"role", admin.role}, {"permissions", RoleRights::held(admin.role, admin.permissions)}};
}

// A request the administrator's role does not permit: refused before any
// route sees it, recorded (3000071, in the security log too) under the
// administrator's name with what it asked.
bool refusedByRole(const ConsoleAdmins::Admin& admin, const std::string& permission, ApiResponse& refused)
{
    // The result is true when the request is refused, and only then is the refusal filled in; a
    // permitted request leaves it as it was.
    if (RoleRights::permits(admin.role, admin.permissions, permission)) return false;
    const std::string role = RoleRights::word(admin.role, admin.permissions);
    refused = ApiResponse::json(403, {{"error", "the console administrator " + admin.name + "'s role (" + role +
                                                    ") does not permit changes of " + permission},
                                      {"field", "role"}});
    refused.reason = "console administrator " + admin.name + " (" + role + ") may not change " + permission;
    return true;
}

std::string textMember(const nlohmann::json& body, const char* key)
{
    // A missing member, one of another type and a body that is not an object all give an empty
    // string. contains() has to come before the brackets: on a const json an absent key is
    // undefined behaviour.
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                            : std::string();
}

}  // namespace

ConsoleServer::ConsoleServer(const ApiRoutes& routes) : routes(routes) {}

ConsoleServer::~ConsoleServer()
{
    stop();
}

ApiResponse ConsoleServer::answer(ApiRequest& request, const std::string& cookie, const std::string& csrf,
                                  const std::string& address, bool& ownPage, const std::string& binding)
{
    const std::string path = request.path;
    // Decided before the routing, so a refused read of these, such as a 401 on /session, stays in
    // the debug record too. /oidc/callback is left out: it can open a session, so it is recorded
    // with the API's requests.
    ownPage = request.method == "GET" && (path == "/" || path == "/index.html" || path == "/favicon.ico" ||
                                          path.compare(0, 8, "/static/") == 0 || path == "/session" ||
                                          path == "/history" || path == "/login-options" || path == "/oidc/start");
    if (path == "/" || path == "/index.html")
        return request.method == "GET" ? staticFile("index.html") : ApiResponse::error(405, "the page is read");
    // The page names its icon; a client that asks the site's usual place
    // gets the same.
    if (path == "/favicon.ico") return staticFile("icon.svg");
    // The prefix is eight characters long: /static/app.js asks for the embedded file app.js.
    if (path.compare(0, 8, "/static/") == 0)
        return request.method == "GET" ? staticFile(path.substr(8)) : ApiResponse::error(405, "the page is read");
    if (path == "/login-options" || path == "/oidc/start" || path == "/oidc/callback") {
        if (request.method != "GET") return ApiResponse::error(405, "single sign-on's pages are read");
        if (path == "/login-options") return signOn.options();
        if (path == "/oidc/start") return signOn.start(address);
        // Has to run before the loop below, which overwrites the code and state it reads. The loop
        // checks that a member is there first, since the brackets alone would add it to the query.
        ApiResponse signedOn = signOn.callback(request, binding, address, dataDir, logins);
        // The request's record names its query: the provider's code (and
        // the login's state) are no one's to read there.
        for (const char* secret : {"code", "state"})
            if (request.query.count(secret) != 0) request.query[secret] = "-";
        return signedOn;
    }
    // Login comes before the session lookup and so needs neither cookie nor CSRF token; the other
    // methods on /session go on to the checks below.
    if (path == "/session" && request.method == "POST") {
        if (ConsoleSignOn::passwordOff()) {
            ApiResponse refused = ApiResponse::json(403, {{"error", "the password login is off: sign in through the "
                                                                    "provider"},
                                                          {"field", "password"}});
            refused.reason = "console password login while it is turned off";
            return refused;
        }
        return login(request, address, ownPage);
    }
    ConsoleLogins::Session session;
    // The session is a copy, and the lookup has already renewed its time of use, whatever becomes
    // of the request.
    if (!logins.find(cookie, session)) return ApiResponse::error(401, "not logged in");
    // An administrator removed (orva-ftpd-admin admin remove), or whose
    // password or second factor changed since the login (by anyone, the
    // admin command included), loses the session at its next request, not
    // at its idle time.
    // A disabled one too: its role is read at each request, as its state.
    ConsoleAdmins::Admin admin;
    // The order of the tests matters: administratorNamed() fills admin, and only then can its
    // stamp and its enabled flag be read. A signed-on session skips the stamp, as it was not
    // opened with the list's password or factor.
    if (session.signedOn ? !signedOnAdministrator(dataDir, session, admin)
                         : !administratorNamed(dataDir, session.name, admin) ||
                               ConsoleAdmins::stamp(admin) != session.stamp || !admin.enabled) {
        logins.end(cookie);
        return ApiResponse::error(401, "not logged in");
    }
    request.caller = "console " + session.name + " " + address;
    // Covers every path from here on, the API's included. Reads are exempt, so a route that
    // changes something must not do it on a GET.
    if (request.method != "GET" && !ConsoleLogins::sameToken(csrf, session.csrf))
        return ApiResponse::error(403, "a change needs the page's CSRF token");
    // One signed on has its password and second factor at the provider.
    if (session.signedOn && (path == "/session/password" || path == "/session/totp"))
        return ApiResponse::error(403, "a single sign-on's password and second factor are the provider's");
    if (path == "/session/password")
        return request.method == "POST" ? changePassword(request, admin, cookie, address)
                                        : ApiResponse::error(405, "a password is changed with POST");
    if (path == "/session/totp") return secondFactor(request, session, admin, cookie, address);
    ApiResponse refused;
    // An account's new second-factor key is the start of an account's edit.
    if (path == "/account-totp")
        return refusedByRole(admin, "accounts", refused) ? refused : ConsoleAccountFactor::newKey(request);
    if (path == "/session") {
        if (request.method == "GET") {
            // Gives a reloaded page its CSRF token back. The session token is not among the
            // members, as the HttpOnly cookie keeps it from scripts.
            nlohmann::json who = {{"name", session.name},
                                  {"csrf", session.csrf},
                                  {"single_sign_on", session.signedOn},
                                  {"second_factor", !admin.secret.empty()},
                                  {"recovery_codes_left", admin.recovery.size()}};
            who.update(rightsOf(admin));
            return ApiResponse::json(200, who);
        }
        if (request.method != "DELETE") return ApiResponse::error(405, "log in with POST, out with DELETE");
        // Ended here and not just in the browser: the old token is worth nothing even if the
        // cookie is kept.
        logins.end(cookie);
        ApiResponse response = ApiResponse::json(200, {{"name", session.name}, {"logged_out", true}});
        response.headers.emplace_back("Set-Cookie", cookieOf("", true));
        return response;
    }
    if (path == "/history") return ApiResponse::json(200, {{"samples", history.samples()}});
    if (path.compare(0, 5, "/api/") == 0) {
        // /api/accounts becomes /accounts, its slash kept. The role check, the routes and the
        // record made afterwards in onRequest() see this shorter path.
        request.path = path.substr(4);
        if (refusedByRole(admin, RoleRights::neededFor(request.method, request.path), refused)) return refused;
        return routes.dispatch(request);
    }
    return ApiResponse::error(404, "no such page");
}

ApiResponse ConsoleServer::login(const ApiRequest& request, const std::string& address, bool& codeAsked)
{
    // The last argument turns a parse error into a discarded value, which is not an object and
    // gets the 400 below instead of an exception.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    const auto textOf = [&body](const char* key) { return textMember(body, key); };
    if (!body.is_object()) return ApiResponse::error(400, "the body is a JSON object");
    const std::string name = textOf("name");
    const std::string password = textOf("password");
    std::vector<ConsoleAdmins::Admin> admins;
    const AdminOutcome listed = ConsoleAdmins::list(dataDir, admins);
    if (!listed.done()) return ApiResponse::error(500, listed.refusal->what());
    // Points into admins, which must not change until the session has been begun.
    const ConsoleAdmins::Admin* admin = nullptr;
    for (const ConsoleAdmins::Admin& each : admins)
        if (each.name == name) admin = &each;
    // Handed to check() for the time step of the code; a value below zero means there is no step
    // to mark as used.
    long long step = -1;
    // The comma runs the decoy comparison for its time alone and drops its result, so an unknown
    // name is answered exactly like a wrong password.
    const ConsoleAdmins::Check check =
        admin == nullptr ? (AccountPassword::matchesYescrypt(decoyHash(), password), ConsoleAdmins::Check::WRONG_PASSWORD)
                         : ConsoleAdmins::check(*admin, password, textOf("code"), std::time(nullptr), step);
    // The page asks the code on the login form; a login without it is
    // asked again, which is a question, not a refusal to record.
    if (check == ConsoleAdmins::Check::CODE_NEEDED) {
        // onRequest() lent its ownPage flag under this name, which sends the question to the debug
        // record.
        codeAsked = true;
        return ApiResponse::json(401, {{"error", "the second factor's code is needed"}, {"field", "code"}});
    }
    // Not six digits: one of the administrator's recovery codes, taken once.
    bool recovered = false;
    // WRONG_CODE comes only from checking an administrator that was found, so admin is not null
    // here. A six-digit entry is taken for the app's code and is not tried against the recovery
    // codes.
    if (check == ConsoleAdmins::Check::WRONG_CODE && textOf("code").size() != 6 && !admin->recovery.empty())
        recovered = ConsoleAdmins::useRecoveryCode(dataDir, name, textOf("code")).done();
    // reused() also marks the step, so it has to stay last in this condition: a login that failed
    // on its password then does not use up a code the administrator can still send.
    if (check == ConsoleAdmins::Check::RIGHT && step >= 0 && logins.reused(name, step, std::time(nullptr) / TotpKey::TIME_STEP)) {
        Defender::global().offend(address, Offence::FAILED_LOGIN);
        return loginRefused("code", "the code was used already; wait for the next",
                            "console login of " + name + ": a code used again");
    }
    // The password was right: no guess to score, but no login either.
    if (check == ConsoleAdmins::Check::DISABLED)
        return loginRefused("name", "this console administrator is disabled",
                            "console login of " + name + ": the administrator is disabled");
    // A wrong code made good by a recovery code passes this test and goes on to the session.
    if (check == ConsoleAdmins::Check::WRONG_PASSWORD || (check == ConsoleAdmins::Check::WRONG_CODE && !recovered)) {
        Defender::global().offend(address, Offence::FAILED_LOGIN);
        return check == ConsoleAdmins::Check::WRONG_CODE
                   ? loginRefused("code", "the code is wrong", "console login of " + name + ": a wrong code")
                   : loginRefused("password", "the name or the password is wrong",
                                  "console login of " + name + ": a wrong name or password");
    }
    std::string token;
    // The stamp is that of the record read above. If the password changes between the two, the
    // session's first request finds another stamp and ends it.
    const ConsoleLogins::Session session = logins.begin(name, ConsoleAdmins::stamp(*admin), token);
    if (token.empty()) return ApiResponse::error(500, "no random bytes for a session");
    // The body carries the CSRF token for the page's scripts; the session token travels in the
    // cookie alone.
    nlohmann::json who = {{"name", name}, {"csrf", session.csrf}};
    who.update(rightsOf(*admin));
    ApiResponse response = ApiResponse::json(200, who);
    response.headers.emplace_back("Set-Cookie", cookieOf(token, false));
    return response;
}

ApiResponse ConsoleServer::changePassword(const ApiRequest& request, const ConsoleAdmins::Admin& admin,
                                          const std::string& cookie, const std::string& address)
{
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return ApiResponse::error(400, "the body is a JSON object");
    // The present password first: a session left open on someone's
    // screen is not enough to take the administrator's name over.
    if (!AccountPassword::matchesYescrypt(admin.hash, textMember(body, "password"))) {
        Defender::global().offend(address, Offence::FAILED_LOGIN);
        // A 403 and not a 401, since the session itself still holds.
        ApiResponse refused = ApiResponse::json(403, {{"error", "the present password is wrong"}, {"field", "password"}});
        refused.reason = "console password change of " + admin.name + ": a wrong present password";
        return refused;
    }
    const std::string chosen = textMember(body, "new_password");
    // A new_password that is missing or not a string arrives here as empty too.
    if (chosen.empty()) {
        ApiResponse refused = ApiResponse::json(400, {{"error", "the new password is empty"}, {"field", "new_password"}});
        refused.reason = "console password change of " + admin.name + ": an empty password";
        return refused;
    }
    const AdminOutcome changed = ConsoleAdmins::changePassword(dataDir, admin.name, [&chosen] { return chosen; });
    if (!changed.done()) return ApiResponse::error(500, changed.refusal->what());
    // Read again because admin still holds the old hash. Without the new stamp, the session kept
    // would fail the check in answer() at its next request.
    ConsoleAdmins::Admin now;
    if (!administratorNamed(dataDir, admin.name, now)) return ApiResponse::error(401, "not logged in");
    logins.endOthers(admin.name, cookie, ConsoleAdmins::stamp(now));
    return ApiResponse::json(200, {{"name", admin.name}, {"changed", true}});
}

ApiResponse ConsoleServer::secondFactor(const ApiRequest& request, const ConsoleLogins::Session& session,
                                        const ConsoleAdmins::Admin& admin, const std::string& cookie,
                                        const std::string& address)
{
    // POST needs no body, so an empty one is read as {}; PUT and DELETE then go on with an empty
    // code or password.
    const nlohmann::json body = nlohmann::json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (!body.is_object()) return ApiResponse::error(400, "the body is a JSON object");
    // The change is the administrator's own: its other sessions end, this
    // one takes the new stamp.
    const auto changed = [&](const nlohmann::json& answer) {
        ConsoleAdmins::Admin now;
        if (!administratorNamed(dataDir, admin.name, now)) return ApiResponse::error(401, "not logged in");
        logins.endOthers(admin.name, cookie, ConsoleAdmins::stamp(now));
        return ApiResponse::json(200, answer);
    };
    if (request.method == "POST") {
        // A key shown, kept with the session alone until a code of it
        // proves the app took it.
        const std::string key = ConsoleAdmins::newTotpKey();
        if (key.empty()) return ApiResponse::error(500, "no random bytes for a key");
        // A second POST replaces the key, and codes of the one shown before no longer confirm
        // anything.
        logins.holdKey(cookie, key);
        const std::string otpauth = ConsoleAdmins::totpAddress(admin.name, key, ConsoleAdmins::ISSUER);
        return ApiResponse::json(200, {{"secret", key}, {"address", otpauth}, {"qr", QrCode::modules(otpauth)}});
    }
    if (request.method == "PUT") {
        // The session is the copy made for this request, so it holds a key only from an earlier
        // POST under the same cookie. A successful PUT clears the key through endOthers(), and
        // another PUT then ends here.
        if (session.pendingKey.empty()) return ApiResponse::error(409, "no enrolment was begun at this session");
        long long step = -1;
        if (!ConsoleAdmins::codeMatches(session.pendingKey, textMember(body, "code"), std::time(nullptr), step)) {
            // The pending key stays in place, so the administrator can try the next code without
            // scanning a new key.
            ApiResponse refused = ApiResponse::json(400, {{"error", "the code is wrong"}, {"field", "code"}});
            refused.reason = "console second factor of " + admin.name + ": a wrong code";
            return refused;
        }
        std::vector<std::string> codes;
        const AdminOutcome stored = ConsoleAdmins::setTotp(dataDir, admin.name, session.pendingKey, codes);
        if (!stored.done()) return ApiResponse::error(500, stored.refusal->what());
        logins.reused(admin.name, step, std::time(nullptr) / TotpKey::TIME_STEP);  // the code shown here is not a login's
        return changed({{"name", admin.name}, {"recovery_codes", codes}});
    }
    if (request.method == "DELETE") {
        // As with the password, an open session is not enough: without this check, whoever sits at
        // it could take the second factor off.
        if (!AccountPassword::matchesYescrypt(admin.hash, textMember(body, "password"))) {
            Defender::global().offend(address, Offence::FAILED_LOGIN);
            ApiResponse refused = ApiResponse::json(403, {{"error", "the present password is wrong"}, {"field", "password"}});
            refused.reason = "console second factor of " + admin.name + ": a wrong present password";
            return refused;
        }
        const AdminOutcome dropped = ConsoleAdmins::dropTotp(dataDir, admin.name);
        if (!dropped.done()) return ApiResponse::error(500, dropped.refusal->what());
        return changed({{"name", admin.name}, {"second_factor", false}});
    }
    return ApiResponse::error(405, "begin with POST, confirm with PUT, remove with DELETE");
}

bool ConsoleServer::start(const std::string& address, int port, const std::string& folder, std::string& reason)
{
    // A running daemon ends before the new address is looked at, so a refused address leaves the
    // console stopped.
    stop();
    sockaddr_in bound {};
    if (!httpDaemon::httpsAddress(address, port, bound, reason)) return false;
    // Set before the daemon starts, because its threads read the folder without a lock as soon as
    // requests arrive.
    dataDir = folder;
    logins.keepStepsIn(folder);
    // Made before the daemon, which is given the bare pointer for its callbacks, and has to
    // outlive it.
    deadlines = std::make_unique<RequestDeadlines>(CONNECTION_TIMEOUT_SECONDS);
    // The certificate store's pair at each handshake: a renewal reaches new
    // connections without a restart (HttpsCertificates.h).
    daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_TLS,
                              static_cast<uint16_t>(port), admitAddress, nullptr, onRequest, this,
                              MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&bound),
                              MHD_OPTION_HTTPS_CERT_CALLBACK, HttpsCertificates::retrieve,
                              MHD_OPTION_NOTIFY_CONNECTION, onConnection, deadlines.get(),
                              MHD_OPTION_THREAD_POOL_SIZE, THREADS, MHD_OPTION_CONNECTION_LIMIT,
                              CONNECTION_LIMIT, MHD_OPTION_CONNECTION_TIMEOUT, CONNECTION_TIMEOUT_SECONDS,
                              MHD_OPTION_NOTIFY_COMPLETED, RequestDeadlines::onCompleted, deadlines.get(),
                              MHD_OPTION_END);
    if (daemon == nullptr) {
        deadlines.reset();
        reason = httpDaemon::HTTPS_NOT_STARTED;
        return false;
    }
    // Comes last so that a failed start leaves no sampling thread behind: stop() returns at once
    // without a daemon and would not join it.
    history.start();
    return true;
}

void ConsoleServer::stop()
{
    if (daemon == nullptr) return;
    // Waits for the daemon's threads, so no request is still using the deadlines or the history
    // when they go. A request's own thread must therefore not call stop(): it would wait for
    // itself.
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    deadlines.reset();
    history.stop();
}
