#pragma once
// The web client's single sign-on through the site's OpenID Connect
// provider (oidc.xml's web rows, OidcSignOn.h): what its login page offers,
// the way to the provider and the way back. The engine serves the routes
// (WebDavServerThreadClient.cpp: login-options, oidc/start, oidc/callback
// below the client's api/); the session logs in as the account the ID
// token names (ThreadOrvaWebServerSignOn.cpp).
//
// Which client: the web client's own id (with its own secret file), or the
// console's id and secret when it names none. The redirect is the web
// redirect base's /app/api/oidc/callback. The secret is read from its file
// at each login (OidcSignOnText::readSecret), never held in a setting.
//
// One OidcSignOn for every connection: a login begun on one connection is
// finished on another.
//
// Threads: any; the settings are read under DataLock at each call.
#include <map>
#include <string>

#include "../login/AccountLogin.h"
#include "../oidc/OidcSignOn.h"

namespace WebSignOn {

// Whether the web client offers single sign-on; whether its page may log
// in with a password (single sign-on not offered, or the password kept).
bool offered();
bool passwordAllowed();
// The login page's question (JSON): {"single_sign_on", "provider", "password"}.
std::string options();
// A login begun: the provider's address and the browser's binding; false
// with why.
bool begin(std::string& address, std::string& binding, std::string& reason);
// The provider's answer taken: who it names (the web name claim, else sub).
OidcSignOn::Outcome finish(const std::map<std::string, std::string>& query, const std::string& binding,
                           OidcSignOn::Identity& identity, std::string& reason);

// The account a signed-on user logs in as (UTF-8): that of the first
// web account mapping whose group it is in, else the one its name claim
// names.
std::string accountOf(const OidcSignOn::Identity& identity);

// The word the login page explains for a single sign-on's login that was
// not accepted: "unknown" (no account of the name), "disabled", "protocol"
// (the account may not use the web), "not-admitted" (its expiry or
// addresses), "limit" (its most sessions), "away" (its directory or store
// does not answer), "refused" (locked, its home, its pre-hooks); "" for an
// accepted one, and for a banned address (the session ends unanswered).
std::string refusalOf(const AccountLogin::Outcome& outcome);

}  // namespace WebSignOn
