/*
 * Joins the site's sign-on settings to one OidcSignOn that the whole process shares. The two steps
 * of a login, begin and finish, each build their sign-on settings anew and stop early when single
 * sign-on is off or a needed file cannot be had. Afterwards accountOf turns the identity into the
 * name to log in with, and refusalOf turns a login's outcome into a word for the page.
 */
#include "WebSignOn.h"

#include <nlohmann/json.hpp>

#include <win32/codepage.h>
#include <win32/path.h>

#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"
#include "WebClientPages.h"

namespace {

struct Read {
    DataOidc settings;
    OidcSignOn::Settings signOn;
    std::string reason;  // why the client secret or the CA file cannot be had
};

// Returns a copy made under the lock, so callers work on one consistent set and hold no lock while
// they read files or wait for the provider.
DataOidc settingsNow()
{
    DataLock::Guard guard(DataLock::get());
    return dataOidc;
}

Read read()
{
    Read taken;
    taken.settings = settingsNow();
    const DataOidc& settings = taken.settings;
    taken.signOn.provider.issuer = settings.getIssuer();
    taken.signOn.provider.clientId = settings.getWebClientId();
    // An empty path is no error and leaves caFile unset. The first failure keeps its reason: after
    // a bad path the secret is not read.
    if (!settings.getCaFile().empty() && !win32::toLinuxPath(settings.getCaFile(), taken.signOn.provider.caFile))
        taken.reason = "the CA file's path cannot be used";
    if (taken.reason.empty())
        OidcSignOnText::readSecret(settings.getWebClientSecretFile(), taken.signOn.provider.clientSecret,
                                   taken.reason);
    // Both steps build the redirect here, since OpenID Connect wants the same one in the code
    // exchange as at the start.
    taken.signOn.redirect = settings.getWebRedirectBase() + WebClientPages::PREFIX + "/api/oidc/callback";
    taken.signOn.nameClaim = settings.getWebNameClaim();
    taken.signOn.groupClaim = settings.getGroupClaim();
    return taken;
}

// Made at the first call; C++ guarantees that threads arriving together construct it once.
OidcSignOn& signOn()
{
    static OidcSignOn logins;
    return logins;
}

}  // namespace

namespace WebSignOn {

bool offered()
{
    return settingsNow().isWebEnabled();
}

bool passwordAllowed()
{
    const DataOidc settings = settingsNow();
    return !settings.isWebEnabled() || settings.isWebPasswordOn();
}

std::string options()
{
    const DataOidc settings = settingsNow();
    const bool on = settings.isWebEnabled();
    // Settings hold the system's text; the page reads UTF-8.
    std::string provider;
    if (on && !win32::cp932::toUtf8(settings.getProviderName(), provider)) provider = "OpenID Connect";
    // The replace handler swaps invalid UTF-8 for U+FFFD, where the default one would make dump
    // throw.
    return nlohmann::json{{"single_sign_on", on},
                          {"provider", provider},
                          {"password", !on || settings.isWebPasswordOn()}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool begin(std::string& address, std::string& binding, std::string& reason)
{
    const Read taken = read();
    if (!taken.settings.isWebEnabled()) {
        reason = "single sign-on is not set for the web client";
        return false;
    }
    if (!taken.reason.empty()) {
        reason = taken.reason;
        return false;
    }
    return signOn().begin(taken.signOn, address, binding, reason);
}

OidcSignOn::Outcome finish(const std::map<std::string, std::string>& query, const std::string& binding,
                           OidcSignOn::Identity& identity, std::string& reason)
{
    const Read taken = read();
    if (!taken.settings.isWebEnabled()) {
        reason = "single sign-on is not set for the web client";
        return OidcSignOn::Outcome::REFUSED;
    }
    // Unusable settings answer PROVIDER_AWAY because the session scores REFUSED as a failed login,
    // and this is not the visitor's doing.
    if (!taken.reason.empty()) {
        reason = taken.reason;
        return OidcSignOn::Outcome::PROVIDER_AWAY;
    }
    return signOn().finish(taken.signOn, query, binding, identity, reason);
}

std::string accountOf(const OidcSignOn::Identity& identity)
{
    const std::string mapped = OidcSignOn::mappedRole(settingsNow().getWebAccounts(), identity.groups);
    std::string account;
    // The settings hold the system's text, the login takes UTF-8.
    if (mapped.empty() || !win32::cp932::toUtf8(mapped, account)) return identity.name;
    return account;
}

std::string refusalOf(const AccountLogin::Outcome& outcome)
{
    using Result = AccountLogin::Result;
    switch (outcome.result) {
    case Result::ACCEPTED:
    case Result::BANNED:
        return {};
    case Result::PROTOCOL_REFUSED:
        return "protocol";
    case Result::NOT_ADMITTED:
        return "not-admitted";
    case Result::SESSION_LIMIT:
        return "limit";
    case Result::UNAVAILABLE:
    case Result::STORAGE_AWAY:
        return "away";
    default:
        break;
    }
    // The sign-on's own step refused it: no such account, or one that may
    // not log in.
    const std::string endedBy = outcome.endedBy != nullptr ? outcome.endedBy : "";
    if (endedBy == "sign-on" || endedBy == "identify") {
        // Asked before the status: an id of -1 outside a directory means no account was found, so
        // its status tells nothing.
        if (outcome.account.getId() == -1 && !outcome.fromDirectory()) return "unknown";
        if (outcome.account.getStatus() != 1) return "disabled";
    }
    return "refused";
}

}  // namespace WebSignOn
