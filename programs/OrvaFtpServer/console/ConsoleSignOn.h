#pragma once
// The web console's single sign-on (oidc.xml, OidcSignOn.h): what the
// login page offers, the way to the provider and the way back.
//
//   GET /login-options   {"single_sign_on", "provider", "password"}: whether the
//                        page shows the "Sign in with ..." button and the
//                        password form
//   GET /oidc/start      to the provider (302), the login's binding in a cookie
//                        (orva-console-sso: SameSite=Lax, for it must come back
//                        with the provider's redirect, Path=/oidc, ten minutes)
//   GET /oidc/callback   the provider's answer: the administrator signed on
//                        (the session cookie, then to the console's page), or
//                        refused (403, recorded, then to the login page, which
//                        says why: ?signin=refused|not-mapped|disabled|away)
//
// Who signs on: the ID token's name claim (sub without it). Its role is the
// first of the role mappings whose group it is in; in none, an
// administrator of the name in the list signs on with its own role; else
// it is refused. A listed administrator who is disabled is refused either
// way. A session made so is a password login's but for the password and
// the second factor, which are the provider's (ConsoleLogins::Session).
//
// Both pages answer with a page that moves on by itself (meta refresh):
// the session cookie is SameSite=Strict, and a redirect straight from the
// provider's site would reach the console as a cross-site request without it.
//
// Threads: any; the settings are read under DataLock at each request.
#include <string>

#include "../api/ApiExchange.h"
#include "../oidc/OidcSignOn.h"
#include "ConsoleLogins.h"

class ConsoleSignOn {
public:
    static const char* const BINDING_COOKIE;  // "orva-console-sso"

    // Whether single sign-on is set; whether the password login is refused
    // (single sign-on set and the password turned off).
    static bool offered();
    static bool passwordOff();

    ApiResponse options() const;
    ApiResponse start(const std::string& address);
    ApiResponse callback(const ApiRequest& request, const std::string& binding, const std::string& address,
                         const std::string& dataDir, ConsoleLogins& logins);

private:
    OidcSignOn signOn;
};
