// The web client on the WebDAV port: its pages (the listener's, served to
// anyone), its login (a password, as a Basic login's, answered with a
// cookie: Secure, HttpOnly, SameSite=Strict), and its API below "api/":
// "me" (who is logged in, the token changing requests carry), "list/<path>"
// (a folder's entries as JSON), "zip/<path>" (a folder as a zip, see
// WebDavServerThreadZip.cpp) and "files/<path>" (GET with ranges, HEAD,
// PUT with Upload-Offset to resume, DELETE, MKCOL, MOVE: WebDAV's own
// methods on the same files, fences and records). Each connection is a
// session, logged in once by the cookie (see WebLogins). Single sign-on's
// routes (login-options, oidc/start, oidc/callback) are the server's to
// answer (signOnOptions, beginSignOn, finishSignOn); a login they make is
// a cookie like a password's, logged in again without a password.
#include <openssl/crypto.h>

#include <map>

#include <nlohmann/json.hpp>

#include "orva3/session/SessionPolicy.h"
#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/WebDavServerThread.h"
#include "orva3/webdav/WebLogins.h"

namespace orva3::webdav {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

namespace {

const char* const COOKIE = "orva_web";
const char* const TOKEN_HEADER = "X-Orva-Token";

bool changes(const std::string& method)
{
    return method != "GET" && method != "HEAD";
}

bool below(const std::string& route, const char* name)
{
    const std::string stem = name;
    return route == stem || route.rfind(stem + "/", 0) == 0;
}

std::string cookieHeader(const std::string& value, bool ending)
{
    return std::string(COOKIE) + "=" + value + "; Path=/; Secure; HttpOnly; SameSite=Strict" +
           (ending ? "; Max-Age=0" : "");
}

// The header's token is the login's (compared in constant time).
bool tokenHolds(const std::string& given, const std::string& token)
{
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), given.size()) == 0;
}

std::string error(const char* what)
{
    return nlohmann::json{{"error", what}}.dump();
}

// The binding of a single sign-on's login to its browser: Lax, for it must
// come back with the provider's redirect, a top-level GET from its site.
const char* const BINDING_COOKIE = "orva_web_sso";

std::string bindingCookie(const std::string& prefix, const std::string& value, bool ending)
{
    return std::string(BINDING_COOKIE) + "=" + value + "; Path=" + prefix +
           "/api/oidc; Secure; HttpOnly; SameSite=Lax; Max-Age=" + (ending ? "0" : "600");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query's value as the form encoding wrote it ("+" a blank); a broken
// escape is kept as it came (no value of the provider's holds one).
std::string queryValue(const char* raw)
{
    std::string value;
    for (const char* at = raw; *at != '\0'; ++at) {
        if (*at == '+') {
            value += ' ';
        } else if (*at == '%' && hexValue(at[1]) >= 0 && hexValue(at[2]) >= 0) {
            value += static_cast<char>(hexValue(at[1]) * 16 + hexValue(at[2]));
            at += 2;
        } else {
            value += *at;
        }
    }
    return value;
}

struct Arguments {
    std::map<std::string, std::string> decoded;
    std::string raw;  // as they came, "a=b&c=d"
};

MHD_Result takeArgument(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* arguments = static_cast<Arguments*>(cls);
    const std::string name = queryValue(key);
    arguments->decoded[name] = value != nullptr ? queryValue(value) : std::string();
    arguments->raw += (arguments->raw.empty() ? "" : "&") + std::string(key) +
                      (value != nullptr ? "=" + std::string(value) : std::string());
    return MHD_YES;
}

// A page that goes on to where by itself (a meta refresh: the page's policy
// allows no inline script), with a link for a browser that does not. The
// session's cookie is SameSite=Strict: a browser sent here from the
// provider's site would not send it on a redirect, and does on this page's
// own next step.
MHD_Response* movingOn(const std::string& where)
{
    std::string shown;
    for (char c : where) {
        if (c == '&') shown += "&amp;";
        else if (c == '"') shown += "&quot;";
        else if (c == '<') shown += "&lt;";
        else shown += c;
    }
    const std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                             "<meta http-equiv=\"refresh\" content=\"0; url=" + shown + "\">"
                             "<title>Orva Files</title></head><body><main><p><a href=\"" + shown +
                             "\">Orva Files</a></p></main></body></html>\n";
    MHD_Response* response = MHD_create_response_from_buffer(page.size(), const_cast<char*>(page.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; frame-ancestors 'none'; base-uri 'none'");
    // The provider's answer is no one's to send on: not in a Referer.
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    return response;
}

}  // namespace

bool WebDavServerThread::isClientUrl(const std::string& url) const
{
    const std::string& prefix = listener_->clientPrefix;
    if (prefix.empty() || url.rfind(prefix, 0) != 0) return false;
    return url.size() == prefix.size() || url[prefix.size()] == '/';
}

bool WebDavServerThread::prepareClient(DavExchange& exchange)
{
    const std::string& prefix = listener_->clientPrefix;
    std::string rest = exchange.url.substr(prefix.size());
    if (rest.rfind("/api/", 0) != 0) {
        if (changes(exchange.method)) {
            answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
            return false;
        }
        handleClientPage(exchange, rest.empty() ? std::string() : rest.substr(1));
        return false;
    }
    const std::string route = rest.substr(5);
    // Single sign-on's pages are read by a browser sent there (by the
    // login page, by the provider): no token, no login.
    if (exchange.method == "GET" && handleClientSignOn(exchange, route)) return false;
    // A page of another site can send a form, never a header of its own
    // without asking first (which nothing here answers).
    if (changes(exchange.method) && !exchange.hasHeader(TOKEN_HEADER)) {
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("token"));
        return false;
    }
    if (route == "login" || route == "logout") {
        if (!(exchange.method == "POST")) {
            answerJson(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, error("method"));
            return false;
        }
        if (route == "login") handleClientLogin(exchange);
        else handleClientLogout(exchange);
        return false;
    }
    if (!cookieAuthenticated(exchange)) return false;
    if (route == "me") {
        handleClientMe(exchange);
        return false;
    }
    for (const char* api : {"list", "files", "zip"}) {
        if (!below(route, api)) continue;
        exchange.api = api;
        exchange.prefix = prefix + "/api/" + api;
        if (DavPath::fromUrl(exchange.url, exchange.prefix, exchange.path)) return true;
        answerJson(exchange, MHD_HTTP_BAD_REQUEST, error("path"));
        return false;
    }
    int code = MHD_HTTP_NOT_FOUND;
    std::string json = error("route");
    processClientApi(exchange.method, route, exchange.body, code, json);
    answerJson(exchange, code, json);
    return false;
}

bool WebDavServerThread::cookieAuthenticated(DavExchange& exchange)
{
    const char* value = MHD_lookup_connection_value(exchange.connection, MHD_COOKIE_KIND, COOKIE);
    const std::string cookie = value != nullptr ? value : "";
    WebLogins::Login login;
    if (cookie.empty() || !WebLogins::global().find(cookie, login)) {
        answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("login"));
        return false;
    }
    if (changes(exchange.method) && !tokenHolds(exchange.header(TOKEN_HEADER), login.token)) {
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("token"));
        return false;
    }
    // A password's login made before the page's password login was
    // turned off ends with it.
    if (!login.signedOn && !clientPasswordAllowed()) {
        WebLogins::global().remove(cookie);
        answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("login"), cookieHeader("", true));
        return false;
    }
    if (loggedInFiles_) {
        if (clientCookie_ == cookie) return true;
        // One login a session: another on its connection is refused, and
        // the connection closes so that the browser opens a fresh one.
        closing_ = true;
        return false;
    }
    factorProven_ = login.factorProven;
    signedOn_ = login.signedOn;
    const LoginAnswer answered = logIn(login.user, login.password);
    factorProven_ = false;
    signedOn_ = false;
    if (answered == LoginAnswer::ENDS) {
        closing_ = true;
        return false;
    }
    if (answered != LoginAnswer::ACCEPTED) {
        // The password changed, the account went, the address is not
        // allowed: the cookie is no longer a login.
        WebLogins::global().remove(cookie);
        answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("login"), cookieHeader("", true));
        return false;
    }
    clientCookie_ = cookie;
    return true;
}

void WebDavServerThread::handleClientPage(DavExchange& exchange, const std::string& name)
{
    std::string body;
    std::string type;
    if (name.empty() && exchange.url == listener_->clientPrefix) {
        // The pages name their files relative to the folder.
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, (listener_->clientPrefix + "/").c_str());
        return answerResponse(exchange, MHD_HTTP_MOVED_PERMANENTLY, response);
    }
    if (listener_->clientPage == nullptr || !listener_->clientPage(name.empty() ? "index.html" : name, body, type))
        return answer(exchange, MHD_HTTP_NOT_FOUND);
    MHD_Response* response = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                            "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    answerResponse(exchange, MHD_HTTP_OK, response);
}

void WebDavServerThread::handleClientLogin(DavExchange& exchange)
{
    const nlohmann::json asked = nlohmann::json::parse(exchange.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("user") || !asked["user"].is_string() || !asked.contains("password") ||
        !asked["password"].is_string())
        return answerJson(exchange, MHD_HTTP_BAD_REQUEST, error("form"));
    const std::string user = asked["user"];
    const std::string password = asked["password"];
    if (!clientPasswordAllowed()) return answerJson(exchange, MHD_HTTP_FORBIDDEN, error("password-off"));
    if (loggedInFiles_) {
        // One login a session: the browser logs in again on a fresh
        // connection.
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        return answerResponse(exchange, MHD_HTTP_CONFLICT, response);
    }
    const LoginAnswer answered = logIn(user, password);
    if (answered == LoginAnswer::ENDS) {
        closing_ = true;
        return;
    }
    if (answered != LoginAnswer::ACCEPTED) return answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("login"));
    std::string kept = password;
    const bool proven = tookSecondFactor(kept);
    const std::string cookie = WebLogins::global().add(user, kept, proven);
    WebLogins::Login login;
    if (cookie.empty() || !WebLogins::global().find(cookie, login))
        return answerJson(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR, error("random"));
    clientCookie_ = cookie;
    answerJson(exchange, MHD_HTTP_OK, nlohmann::json{{"user", user}, {"token", login.token}}.dump(),
               cookieHeader(cookie, false));
}

void WebDavServerThread::handleClientLogout(DavExchange& exchange)
{
    const char* value = MHD_lookup_connection_value(exchange.connection, MHD_COOKIE_KIND, COOKIE);
    WebLogins::Login login;
    // Only the login's own page (its token) ends it.
    if (value != nullptr && WebLogins::global().find(value, login) &&
        tokenHolds(exchange.header(TOKEN_HEADER), login.token))
        WebLogins::global().remove(value);
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookieHeader("", true).c_str());
    // The session's login goes with its connection.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    answerResponse(exchange, MHD_HTTP_NO_CONTENT, response);
}

void WebDavServerThread::handleClientMe(DavExchange& exchange)
{
    WebLogins::Login login;
    WebLogins::global().find(clientCookie_, login);
    answerJson(exchange, MHD_HTTP_OK, nlohmann::json{{"user", login.user}, {"token", login.token}}.dump());
}

WebDavServerThread::LoginAnswer WebDavServerThread::logInSignedOn(const std::string& user)
{
    signedOn_ = true;
    const LoginAnswer answered = logIn(user, std::string());
    signedOn_ = false;
    return answered;
}

bool WebDavServerThread::handleClientSignOn(DavExchange& exchange, const std::string& route)
{
    const std::string& prefix = listener_->clientPrefix;
    if (route == "login-options") {
        answerJson(exchange, MHD_HTTP_OK, signOnOptions());
        return true;
    }
    if (route == "oidc/start") {
        std::string address;
        std::string binding;
        if (!beginSignOn(address, binding)) {
            MHD_Response* response = movingOn(prefix + "/?signin=away");
            MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, bindingCookie(prefix, "", true).c_str());
            answerResponse(exchange, MHD_HTTP_SERVICE_UNAVAILABLE, response);
            return true;
        }
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, address.c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, bindingCookie(prefix, binding, false).c_str());
        answerResponse(exchange, MHD_HTTP_FOUND, response);
        return true;
    }
    if (route != "oidc/callback") return false;
    Arguments arguments;
    MHD_get_connection_values(exchange.connection, MHD_GET_ARGUMENT_KIND, &takeArgument, &arguments);
    if (loggedInFiles_) {
        // One login a session: the browser comes back with the same answer
        // on a fresh connection (nothing of the answer was taken here).
        MHD_Response* response = movingOn(exchange.url + "?" + arguments.raw);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        answerResponse(exchange, MHD_HTTP_OK, response);
        return true;
    }
    const char* binding = MHD_lookup_connection_value(exchange.connection, MHD_COOKIE_KIND, BINDING_COOKIE);
    const SignedOn signedOn = finishSignOn(arguments.decoded, binding != nullptr ? binding : "");
    if (signedOn.answer == LoginAnswer::ENDS && signedOn.refusal.empty()) {
        closing_ = true;
        return true;
    }
    if (signedOn.answer != LoginAnswer::ACCEPTED) {
        MHD_Response* response = movingOn(prefix + "/?signin=" + signedOn.refusal);
        MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, bindingCookie(prefix, "", true).c_str());
        if (signedOn.answer == LoginAnswer::ENDS) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        answerResponse(exchange, MHD_HTTP_FORBIDDEN, response);
        return true;
    }
    const std::string cookie = WebLogins::global().add(signedOn.user, std::string(), false, true);
    if (cookie.empty()) {
        answerJson(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR, error("random"));
        return true;
    }
    clientCookie_ = cookie;
    MHD_Response* response = movingOn(prefix + "/");
    MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookieHeader(cookie, false).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, bindingCookie(prefix, "", true).c_str());
    answerResponse(exchange, MHD_HTTP_OK, response);
    return true;
}

void WebDavServerThread::handleClientList(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    if (exchange.method != "GET") return answerJson(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, error("method"));
    storage::Entry self;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, self, Storage::Facts::NAMES, fault)) return answerFault(exchange, fault);
    if (!self.folder) return answerJson(exchange, MHD_HTTP_CONFLICT, error("file"));
    if (!passes(exchange, path, files_.check(SessionPolicy::OP_LIST, path))) return;
    Storage::Listed listed = Storage::Listed::NOTHING;
    std::unique_ptr<storage::Listing> listing = files_.storage().list(path, Storage::Facts::STATUS, listed);
    if (listing == nullptr || listed != Storage::Listed::FOLDER) return answer(exchange, MHD_HTTP_NOT_FOUND);
    nlohmann::json entries = nlohmann::json::array();
    storage::Entry entry;
    while (listing->next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        entries.push_back({{"name", entry.name},
                           {"folder", entry.folder},
                           {"size", entry.folder ? 0 : entry.size},
                           {"modified", entry.modifiedUnixSeconds()}});
    }
    answerJson(exchange, MHD_HTTP_OK,
               nlohmann::json{{"path", path}, {"entries", entries}}.dump(-1, ' ', false,
                                                                         nlohmann::json::error_handler_t::replace));
}

void WebDavServerThread::answerJson(DavExchange& exchange, int code, const std::string& json,
                                    const std::string& cookie)
{
    MHD_Response* response = MHD_create_response_from_buffer(json.size(), const_cast<char*>(json.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (!cookie.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    answerResponse(exchange, code, response);
}

std::int64_t WebDavServerThread::uploadOffsetOf(DavExchange& exchange)
{
    if (!exchange.client || !exchange.hasHeader("Upload-Offset")) return 0;
    const std::string text = exchange.header("Upload-Offset");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(text);
}

}  // namespace orva3::webdav
