/*
 * Takes a browser from the login page to the sign-on provider and back, ending in a console
 * session or a refusal page. Each request copies the settings afresh under DataLock and works from
 * that copy, so a change to them applies from the next request. start puts a binding value in a
 * cookie, and callback hands it to the same OidcSignOn member that issued it. callback then
 * settles the role, from the mapped groups or the administrators' list, before ConsoleLogins makes
 * the session.
 */
#include "ConsoleSignOn.h"

#include "../administration/ConsoleAdmins.h"
#include "../administration/RoleRights.h"
#include "../defender/Defender.h"
#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"

#include <win32/path.h>

const char* const ConsoleSignOn::BINDING_COOKIE = "orva-console-sso";

namespace {

// One request's settings, as stored and as OidcSignOn takes them. When reason is not empty signOn
// is incomplete, so callers check reason before using it.
struct Read {
    DataOidc settings;
    OidcSignOn::Settings signOn;
    std::string reason;  // why the client secret cannot be had
};

Read read()
{
    Read taken;
    {
        // The lock covers the copy alone; the path conversion and the reading of the secret's file
        // below run without it, so a slow disk does not hold up other users of the data.
        DataLock::Guard guard(DataLock::get());
        taken.settings = dataOidc;
    }
    const DataOidc& settings = taken.settings;
    taken.signOn.provider.issuer = settings.getIssuer();
    taken.signOn.provider.clientId = settings.getClientId();
    if (!settings.getCaFile().empty() && !win32::toLinuxPath(settings.getCaFile(), taken.signOn.provider.caFile))
        taken.reason = "the CA file's path cannot be used";
    // Skipped after a CA file failure, so that the first reason is the one reported.
    if (taken.reason.empty())
        OidcSignOnText::readSecret(settings.getClientSecretFile(), taken.signOn.provider.clientSecret, taken.reason);
    // The path has to lie under the binding cookie's Path=/oidc, or the browser would not send
    // that cookie with the provider's answer.
    taken.signOn.redirect = settings.getRedirectBase() + "/oidc/callback";
    taken.signOn.nameClaim = settings.getNameClaim();
    taken.signOn.groupClaim = settings.getGroupClaim();
    return taken;
}

// Without a redirect base there is no callback address to give the provider, so the switch alone
// does not count as set. The caller passes a copy or holds DataLock.
bool enabled(const DataOidc& settings)
{
    return settings.isEnabled() && !settings.getRedirectBase().empty();
}

// Setting and ending share this function because a browser replaces a cookie only when name and
// path match. Ending sends Max-Age=0, which makes the browser drop it at once.
std::string bindingCookie(const std::string& value, bool ending)
{
    return std::string(ConsoleSignOn::BINDING_COOKIE) + "=" + value +
           "; Path=/oidc; Secure; HttpOnly; SameSite=Lax; Max-Age=" + (ending ? "0" : "600");
}

// A page that goes on to where by itself (no script: the console's
// policy forbids inline script), with a link for a browser that does not.
ApiResponse movingOn(int status, const std::string& where)
{
    // where goes into the markup unescaped, so it must stay a fixed path such as "/" or
    // "/?signin=away", never text from a request.
    const std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                             "<meta http-equiv=\"refresh\" content=\"0; url=" + where + "\">"
                             "<title>ORVA FTP Server</title></head><body><main><p><a href=\"" + where +
                             "\">ORVA FTP Server</a></p></main></body></html>\n";
    ApiResponse response = ApiResponse::text(status, "text/html; charset=utf-8", page);
    return response;
}

// A refusal: recorded (its reason, in the security log too) and shown by
// the login page in the browser's language.
ApiResponse refused(const char* code, const std::string& reason)
{
    // The browser learns only the code; the detailed reason goes into the response's reason for
    // the record, not into the page.
    ApiResponse response = movingOn(403, std::string("/?signin=") + code);
    response.reason = "console single sign-on " + reason;
    response.headers.emplace_back("Set-Cookie", bindingCookie("", true));
    return response;
}

}  // namespace

bool ConsoleSignOn::offered()
{
    DataLock::Guard guard(DataLock::get());
    return enabled(dataOidc);
}

bool ConsoleSignOn::passwordOff()
{
    DataLock::Guard guard(DataLock::get());
    // The password switch counts only while single sign-on is set; otherwise the password login
    // stays open whatever the switch says, so there is still a way in.
    return enabled(dataOidc) && !dataOidc.isConsolePasswordOn();
}

ApiResponse ConsoleSignOn::options() const
{
    DataOidc settings;
    {
        DataLock::Guard guard(DataLock::get());
        settings = dataOidc;
    }
    const bool on = enabled(settings);
    return ApiResponse::json(200, {{"single_sign_on", on},
                                   {"provider", on ? settings.getProviderName() : std::string()},
                                   {"password", !on || settings.isConsolePasswordOn()}});
}

ApiResponse ConsoleSignOn::start(const std::string& address)
{
    const Read taken = read();
    // Checked before the reason, so that a console without single sign-on answers a plain 404 and
    // not a refusal about a missing secret.
    if (!enabled(taken.settings)) return ApiResponse::error(404, "single sign-on is not set");
    if (!taken.reason.empty()) return refused("away", "could not begin: " + taken.reason);
    std::string where, binding, reason;
    if (!signOn.begin(taken.signOn, where, binding, reason))
        return refused("away", "from " + address + " could not begin: " + reason);
    ApiResponse response = ApiResponse::text(302, "text/plain; charset=utf-8", "");
    response.headers.emplace_back("Location", where);
    response.headers.emplace_back("Set-Cookie", bindingCookie(binding, false));
    return response;
}

ApiResponse ConsoleSignOn::callback(const ApiRequest& request, const std::string& binding, const std::string& address,
                                    const std::string& dataDir, ConsoleLogins& logins)
{
    const Read taken = read();
    if (!enabled(taken.settings)) return ApiResponse::error(404, "single sign-on is not set");
    if (!taken.reason.empty()) return refused("away", "could not finish: " + taken.reason);
    OidcSignOn::Identity identity;
    std::string reason;
    const OidcSignOn::Outcome outcome = signOn.finish(taken.signOn, request.query, binding, identity, reason);
    // A provider failure says nothing about the client, so unlike a refusal it is not scored with
    // the defender.
    if (outcome == OidcSignOn::Outcome::PROVIDER_AWAY) return refused("away", "from " + address + ": " + reason);
    if (outcome == OidcSignOn::Outcome::REFUSED) {
        // A forged or replayed answer is a guess at a login, scored as one.
        Defender::global().offend(address, Offence::FAILED_LOGIN);
        return refused("refused", "from " + address + " refused: " + reason);
    }
    const std::string role = OidcSignOn::mappedRole(taken.settings.getConsoleRoles(), identity.groups);
    ConsoleAdmins::Admin listed;
    bool isListed = false;
    std::vector<ConsoleAdmins::Admin> admins;
    if (ConsoleAdmins::list(dataDir, admins).done())
        for (const ConsoleAdmins::Admin& admin : admins)
            if (admin.name == identity.name) {
                listed = admin;
                isListed = true;
            }
    // Stands before the role is used, so a mapped group does not let in an administrator listed as
    // disabled.
    if (isListed && !listed.enabled)
        return refused("disabled", "of " + identity.name + ": the administrator is disabled");
    ConsoleLogins::SignedOn signedOn;
    if (!role.empty()) {
        std::string roleName;
        std::vector<std::string> permissions;
        // A mapped role that does not read ends in refusal, even for a listed administrator; it
        // does not fall back to the listed role.
        if (!RoleRights::fromWord(role, roleName, permissions))
            return refused("not-mapped", "of " + identity.name + ": the role " + role + " does not read");
        signedOn.role = roleName;
        signedOn.permissions = permissions;
    } else if (!isListed) {
        std::string groups;
        // Joined for the record: groups ops and dev give "ops,dev", and none gives empty brackets.
        for (const std::string& group : identity.groups) groups += (groups.empty() ? "" : ",") + group;
        return refused("not-mapped", "of " + identity.name + ": no administrator of the name and no role for its "
                                     "groups (" + groups + ")");
    }
    std::string token;
    logins.begin(identity.name, "", token, &signedOn);
    // An empty token is how a failed begin shows, so it is checked before any cookie is written.
    if (token.empty()) return ApiResponse::error(500, "no random bytes for a session");
    ApiResponse response = movingOn(200, "/");
    response.headers.emplace_back("Set-Cookie", std::string("orva-console=") + token +
                                                    "; Path=/; Secure; HttpOnly; SameSite=Strict");
    // A second Set-Cookie header beside the session's: the binding has served its one login.
    response.headers.emplace_back("Set-Cookie", bindingCookie("", true));
    return response;
}
