#pragma once
// One party's single sign-on through the site's OpenID Connect provider
// (the console's): the authorization code flow with PKCE (S256).
//
// begin makes a login: a random state, nonce and code verifier, kept here
// with a random binding that the browser is given in a cookie; its answer is
// the provider's address to send the browser to. finish takes the
// provider's answer back: the state must be one begun here, not older than
// LOGIN_SECONDS, taken once, and the browser's cookie must be its binding
// (so that a page of another site cannot have a browser finish a login the
// attacker began: CSRF), the answer's iss (when given) the issuer; then the
// code is redeemed (OidcProvider) and the ID token checked (OidcToken) with
// the nonce of that login. What it answers is who the token names (the
// name claim, else sub) and its groups (the group claim: a list of texts,
// or one text).
//
// At most MOST_LOGINS are begun and not finished at once: the oldest goes
// first, so a flood of beginnings cannot grow the table.
//
// Threads: any; one lock guards the logins, never held while the provider
// is asked.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "OidcProvider.h"

class OidcSignOn {
public:
    static constexpr long long LOGIN_SECONDS = 600;
    static constexpr std::size_t MOST_LOGINS = 1000;

    struct Settings {
        OidcProvider::Settings provider;
        std::string redirect;  // the callback's full address
        std::string nameClaim;
        std::string groupClaim;
    };

    struct Identity {
        std::string name;
        std::string subject;
        std::vector<std::string> groups;
    };

    // The provider's address for the browser and the binding for its
    // cookie; false with why in reason.
    bool begin(const Settings& settings, std::string& address, std::string& binding, std::string& reason);

    enum class Outcome { SIGNED_ON, REFUSED, PROVIDER_AWAY };
    // The provider's answer (its query's code, state, iss and error) with
    // the browser's binding cookie.
    Outcome finish(const Settings& settings, const std::map<std::string, std::string>& query,
                   const std::string& binding, Identity& identity, std::string& reason);

    // The role word of the first mapping ("GROUP:ROLE") whose group the
    // user is in; "" for none.
    static std::string mappedRole(const std::vector<std::string>& mappings, const std::vector<std::string>& groups);

    OidcProvider& provider() { return asked; }

private:
    struct Pending {
        std::string binding;
        std::string nonce;
        std::string verifier;
        long long begun = 0;
    };
    std::mutex lock;
    std::map<std::string, Pending> pending;  // by state
    OidcProvider asked;

    static long long now();
    void dropOld(long long at);
};

namespace OidcSignOnText {

// The secret of a file of mode 0600 or narrower (its first line); false with
// why in reason. An empty path is no secret (a public client).
bool readSecret(const std::string& recordPath, std::string& secret, std::string& reason);

}  // namespace OidcSignOnText
