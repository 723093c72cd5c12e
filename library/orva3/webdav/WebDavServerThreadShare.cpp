// Share links on the web client's port: "/s/TOKEN" is a share's page (the
// web client's share.html, served to anyone), and below "/s/TOKEN/api/"
// its API: "info" (what it shares, whether its password is asked),
// "unlock" (its password, answered with a cookie for this share's path),
// and the web client's own routes on the shared files: "list/<path>" and
// "zip/<path>" of a shared folder, "files/<path>" with GET and HEAD of a
// shared file or folder's files, PUT into a drop box (new files only; no
// listing, no reading). A share's session logs in as the share's account
// with the shared folder as its storage (openShare), so every request
// meets the account's policy, quota and records as the account's own do.
#include <nlohmann/json.hpp>

#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/WebDavServerThread.h"
#include "orva3/webdav/WebLogins.h"

namespace orva3::webdav {

namespace {

const char* const COOKIE = "orva_share";
const char* const TOKEN_HEADER = "X-Orva-Token";

// The browsers that gave a share's password: a cookie names the share's
// token (held as the login's user); nothing else is kept.
WebLogins& unlocks()
{
    static WebLogins kept;
    return kept;
}

bool isTokenForm(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string error(const char* what)
{
    return nlohmann::json{{"error", what}}.dump();
}

const char* kindName(WebDavServerThread::ShareView::Kind kind)
{
    switch (kind) {
    case WebDavServerThread::ShareView::Kind::FILE: return "file";
    case WebDavServerThread::ShareView::Kind::FOLDER: return "folder";
    case WebDavServerThread::ShareView::Kind::DROP: return "drop";
    }
    return "file";
}

}  // namespace

bool WebDavServerThread::isShareUrl(const std::string& url) const
{
    const std::string& prefix = listener_->sharePrefix;
    return !prefix.empty() && url.rfind(prefix + "/", 0) == 0;
}

bool WebDavServerThread::prepareShare(DavExchange& exchange)
{
    const std::string rest = exchange.url.substr(listener_->sharePrefix.size() + 1);
    const std::size_t slash = rest.find('/');
    const std::string token = rest.substr(0, slash);
    const std::string after = slash == std::string::npos ? std::string() : rest.substr(slash);
    const bool changing = exchange.method != "GET" && exchange.method != "HEAD";
    if (!isTokenForm(token)) {
        answer(exchange, MHD_HTTP_NOT_FOUND);
        return false;
    }
    if (after.empty() || after == "/") {
        if (changing) answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
        else handleClientPage(exchange, "share.html");
        return false;
    }
    if (after.rfind("/api/", 0) != 0) {
        answer(exchange, MHD_HTTP_NOT_FOUND);
        return false;
    }
    // As the client's: a page of another site sends no header of its own.
    if (changing && !exchange.hasHeader(TOKEN_HEADER)) {
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("token"));
        return false;
    }
    const std::string route = after.substr(5);
    if (route == "unlock") {
        if (exchange.method != "POST") answerJson(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, error("method"));
        else handleShareUnlock(exchange, token);
        return false;
    }
    return openedShare(exchange, token, route) && shareRoute(exchange, token, route);
}

bool WebDavServerThread::openedShare(DavExchange& exchange, const std::string& token, const std::string& route)
{
    if (loggedInFiles_) {
        if (shareToken_ == token) return true;
        // One login a session, as the client's: the browser opens a
        // fresh connection for another.
        closing_ = true;
        return false;
    }
    const char* value = MHD_lookup_connection_value(exchange.connection, MHD_COOKIE_KIND, COOKIE);
    WebLogins::Login unlocked;
    const bool given = value != nullptr && unlocks().find(value, unlocked) && unlocked.user == token;
    ShareView view;
    switch (openShare(token, given, view)) {
    case ShareAnswer::OPEN:
        shareToken_ = token;
        shareView_ = view;
        return true;
    case ShareAnswer::LOCKED:
        if (route == "info")
            answerJson(exchange, MHD_HTTP_OK,
                       nlohmann::json{{"kind", kindName(view.kind)}, {"name", view.name}, {"locked", true}}.dump());
        else answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("password"));
        return false;
    case ShareAnswer::GONE:
        answerJson(exchange, MHD_HTTP_NOT_FOUND, error("gone"));
        return false;
    case ShareAnswer::EXPIRED:
        answerJson(exchange, MHD_HTTP_NOT_FOUND, error("expired"));
        return false;
    case ShareAnswer::USED_UP:
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("limit"));
        return false;
    case ShareAnswer::REFUSED:
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("refused"));
        return false;
    case ShareAnswer::ENDS:
        closing_ = true;
        return false;
    }
    return false;
}

bool WebDavServerThread::shareRoute(DavExchange& exchange, const std::string& token, const std::string& route)
{
    const ShareView& view = shareView_;
    const std::string& method = exchange.method;
    if (route == "info") {
        if (method != "GET") answerJson(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, error("method"));
        else
            answerJson(exchange, MHD_HTTP_OK,
                       nlohmann::json{{"kind", kindName(view.kind)}, {"name", view.name}, {"locked", false}}.dump());
        return false;
    }
    const auto below = [&route](const char* name) {
        const std::string stem = name;
        return route == stem || route.rfind(stem + "/", 0) == 0;
    };
    const char* api = below("files") ? "files" : below("list") ? "list" : below("zip") ? "zip" : nullptr;
    // What each kind serves: a file its one file; a folder its listing,
    // its zip and its files; a drop box new files only.
    bool allowed = false;
    bool counted = false;
    if (api == nullptr) {
        answerJson(exchange, MHD_HTTP_NOT_FOUND, error("route"));
        return false;
    }
    const std::string apiName = api;
    switch (view.kind) {
    case ShareView::Kind::FILE:
        allowed = apiName == "files" && (method == "GET" || method == "HEAD");
        break;
    case ShareView::Kind::FOLDER:
        allowed = (apiName == "files" && (method == "GET" || method == "HEAD")) ||
                  (apiName != "files" && method == "GET");
        break;
    case ShareView::Kind::DROP:
        allowed = apiName == "files" && method == "PUT";
        exchange.newOnly = true;
        break;
    }
    if (!allowed) {
        answerJson(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, error("method"));
        return false;
    }
    exchange.api = apiName;
    exchange.prefix = listener_->sharePrefix + "/" + token + "/api/" + apiName;
    if (view.kind == ShareView::Kind::FILE) {
        // The one file, whatever the URL names after it.
        exchange.path = "/" + view.name;
    } else if (!DavPath::fromUrl(exchange.url, exchange.prefix, exchange.path)) {
        answerJson(exchange, MHD_HTTP_BAD_REQUEST, error("path"));
        return false;
    }
    counted = method != "HEAD" && apiName != "list";
    if (counted && !takeShareUse()) {
        answerJson(exchange, MHD_HTTP_FORBIDDEN, error("limit"));
        return false;
    }
    return true;
}

void WebDavServerThread::handleShareUnlock(DavExchange& exchange, const std::string& token)
{
    const nlohmann::json asked = nlohmann::json::parse(exchange.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("password") || !asked["password"].is_string())
        return answerJson(exchange, MHD_HTTP_BAD_REQUEST, error("form"));
    if (!unlockShare(token, asked["password"].get<std::string>()))
        return answerJson(exchange, MHD_HTTP_UNAUTHORIZED, error("password"));
    const std::string cookie = unlocks().add(token, std::string());
    if (cookie.empty()) return answerJson(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR, error("random"));
    // Sent back only on this share's own path.
    const std::string header = std::string(COOKIE) + "=" + cookie + "; Path=" + listener_->sharePrefix + "/" + token +
                               "; Secure; HttpOnly; SameSite=Strict";
    answerJson(exchange, MHD_HTTP_OK, nlohmann::json{{"unlocked", true}}.dump(), header);
}

}  // namespace orva3::webdav
