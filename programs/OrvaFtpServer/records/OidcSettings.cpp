/*
 * Describes the OpenID Connect settings as a table of rows and checks the texts entered for them.
 * Each row ties an XML element to its admin key, its default, its help text and, where it has one,
 * a check function. The checks are plain predicates on one text: they keep no state, look nothing
 * up and say yes or no, while the wording of a refusal stands in the row. The URL checks share one
 * host parser, which answers with an empty string for anything it does not take as a URL. Other
 * code reaches the rows through file(), and their order must follow the header's Row enum.
 */
#include "OidcSettings.h"

#include <iterator>

#include "SettingChecks.h"

using namespace OidcSettings;

namespace {

// The host of an http(s) URL ("https://id.example.com:8443/realm" is
// "id.example.com"); empty when the text is no such URL.
std::string hostOf(const std::string& url, const std::string& scheme)
{
    if (url.compare(0, scheme.size(), scheme) != 0) return {};
    const std::string rest = url.substr(scheme.size());
    // The authority (host and port) ends at the first of these characters. With none of them, end
    // is npos and the substr below takes the whole rest: "id.example.com:8443/realm" leaves
    // "id.example.com:8443", and so does the same text without "/realm".
    const std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    if (authority.empty() || authority.find('@') != std::string::npos) return {};
    // The whole URL is searched, not the authority alone, so a blank or a quote in the path makes
    // the result empty too.
    for (char c : url)
        if (c == ' ' || c == ',' || c == '"' || c == '<' || c == '>' || c == '\\') return {};
    // An IPv6 address holds colons itself, so it is cut after its bracket, which stays in the
    // result: "[::1]:8443" gives "[::1]". Without a closing bracket find gives npos, npos + 1
    // wraps to 0 and the result is empty, which callers read as no URL.
    if (authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
    // Without a port find gives npos and the whole authority is the host. A port alone (":8443")
    // gives an empty host and so counts as no URL.
    return authority.substr(0, authority.find(':'));
}

// The provider is asked over HTTPS; plain HTTP only on this machine's own
// loopback, where nothing on the way can read or change the tokens.
bool isIssuerOrEmpty(const std::string& text)
{
    // Empty is a valid value here: it turns single sign-on off.
    if (text.empty()) return true;
    if (!hostOf(text, "https://").empty()) return true;
    const std::string host = hostOf(text, "http://");
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The console as browsers reach it, without a path: the provider sends
// them back to its /oidc/callback.
bool isBaseOrEmpty(const std::string& text)
{
    if (text.empty()) return true;
    if (hostOf(text, "https://").empty()) return false;
    return text.find('/', 8) == std::string::npos && text.find_first_of("?#") == std::string::npos;
}

// A claim's name as JSON holds it: no blanks, no control characters.
bool isClaimName(const std::string& text)
{
    if (text.empty()) return false;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, fall
    // under c <= ' ' and be refused, and with them any name outside ASCII.
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == ',') return false;
    return true;
}

// For the web name claim, where empty means the console's name claim is used. The name and group
// claims have defaults of their own and take isClaimName, which refuses an empty text.
bool isClaimNameOrEmpty(const std::string& text)
{
    return text.empty() || isClaimName(text);
}

// A client id as providers write them: no blanks, quotes or commas (it
// goes, escaped, into the provider's address).
bool isClientIdOrEmpty(const std::string& text)
{
    // An empty text never enters the loop and passes, which the web client id needs: empty there
    // stands for the console's client.
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == ',') return false;
    return true;
}

// "GROUP:ROLE": a group of the provider's, a console role by its word
// ("full", "accounts-and-shares", "read-only", "custom=bans+hooks").
bool isRoleMapping(const std::string& text)
{
    // The last colon divides, so a group's name may hold colons itself: "urn:staff:full" is the
    // group "urn:staff" with the role "full".
    const std::size_t colon = text.rfind(':');
    // Neither side may be empty: ":full" and "staff:" are both refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string role = text.substr(colon + 1);
    // Role words match in their exact case. 7 is the length of "custom=", after which at least one
    // character must follow; the permission names there are not looked at here.
    return role == "full" || role == "accounts-and-shares" || role == "read-only" ||
           (role.compare(0, 7, "custom=") == 0 && role.size() > 7);
}

// "GROUP:ACCOUNT": a group of the provider's, the account its users log in
// to the web client as.
bool isAccountMapping(const std::string& text)
{
    // Divided at the last colon as in isRoleMapping, so the group may hold colons and the account
    // may not: "a:b:carol" maps the group "a:b" to "carol". Whether such an account exists is not
    // asked here.
    const std::size_t colon = text.rfind(':');
    return colon != std::string::npos && colon != 0 && colon + 1 != text.size();
}

// The rows stand in the order of the header's Row enum, so a new setting goes to the same place in
// both. Designated initializers must follow the order of SettingRow's fields, and a field left out
// takes that type's default. The three file paths and the two redirect bases name no group, unlike
// the other rows, so a new row needs a decision on that. Both password switches start at 1, so
// password logins stay on until someone turns them off.
constexpr SettingRow ROWS[] = {
    {.element = "issuer", .type = SettingType::TEXT, .check = isIssuerOrEmpty,
     .checkText = "an https:// URL (http:// on loopback alone) or \"\"", .adminKey = "oidc-issuer",
     .adminName = "the OpenID Connect issuer",
     .adminRefusal = "the OpenID Connect issuer must be an https:// URL such as https://id.example.com/realm: %s",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the OpenID Connect provider's issuer, whose /.well-known/openid-configuration is read; "
                    "empty: no single sign-on",
     .defaultNote = "\"\" (no single sign-on)"},
    {.element = "clientId", .type = SettingType::TEXT, .adminKey = "oidc-client-id",
     .adminName = "the OpenID Connect client id", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the client id the provider knows the console by"},
    {.element = "clientSecretFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "oidc-client-secret-file",
     .adminName = "the OpenID Connect client secret file", .effect = SettingEffect::AT_ONCE,
     .description = "the file holding the client's secret (its first line), mode 0600 and no wider; empty: a "
                    "public client (PKCE alone)"},
    {.element = "redirectBase", .type = SettingType::TEXT, .check = isBaseOrEmpty,
     .checkText = "an https:// URL without a path", .adminKey = "oidc-redirect-base",
     .adminName = "the OpenID Connect redirect base", .effect = SettingEffect::AT_ONCE,
     .description = "the console's address as browsers reach it (https://files.example.com:8443); the provider "
                    "sends them back to its /oidc/callback"},
    {.element = "caFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "oidc-ca-file", .adminName = "the OpenID Connect CA file",
     .effect = SettingEffect::AT_ONCE,
     .description = "the certificates (PEM) the provider's certificate must lead to; empty: the system's",
     .defaultNote = "\"\" (the system's certificates)"},
    {.element = "providerName", .type = SettingType::TEXT, .defaultText = "OpenID Connect",
     .adminKey = "oidc-provider-name", .adminName = "the OpenID Connect provider's name",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the provider's name on the login page's button (\"Sign in with ...\")"},
    {.element = "nameClaim", .type = SettingType::TEXT, .defaultText = "preferred_username", .check = isClaimName,
     .checkText = "a claim's name", .adminKey = "oidc-name-claim", .adminName = "the OpenID Connect name claim",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the ID token's claim naming the administrator (sub when the token lacks it)"},
    {.element = "groupClaim", .type = SettingType::TEXT, .defaultText = "groups", .check = isClaimName,
     .checkText = "a claim's name", .adminKey = "oidc-group-claim", .adminName = "the OpenID Connect group claim",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the ID token's claim listing the user's groups"},
    {.element = "consoleRoles", .type = SettingType::LIST, .check = isRoleMapping,
     .checkText = "GROUP:ROLE items separated by commas", .adminKey = "oidc-console-roles",
     .adminName = "the OpenID Connect console roles",
     .adminRefusal = "each console role must be GROUP:ROLE, ROLE full, accounts-and-shares, read-only or "
                     "custom=PERMISSION+...: %s",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the provider's groups that may sign in to the console, each with its role (the first "
                    "listed of the user's groups counts); a user in none is refused unless an administrator of "
                    "the name is listed, who then has its own role"},
    {.element = "consolePassword", .type = SettingType::SWITCH, .defaultNumber = 1,
     .adminKey = "oidc-console-password", .adminName = "oidc-console-password", .effect = SettingEffect::AT_ONCE,
     .group = SettingGroup::SITE,
     .description = "the console's password login stays beside single sign-on; off: while single sign-on is "
                    "set, administrators sign in through the provider alone"},
    {.element = "webClient", .type = SettingType::SWITCH, .adminKey = "oidc-web-client",
     .adminName = "oidc-web-client", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the web client offers single sign-on through the provider too (with the issuer, a client id "
                    "and the web redirect base set)"},
    {.element = "webClientId", .type = SettingType::TEXT, .check = isClientIdOrEmpty,
     .checkText = "a client id without blanks, or \"\"", .adminKey = "oidc-web-client-id",
     .adminName = "the OpenID Connect web client id", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the client id the provider knows the web client by; empty: the console's, with its secret file",
     .defaultNote = "\"\" (the console's client)"},
    {.element = "webClientSecretFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "oidc-web-client-secret-file",
     .adminName = "the OpenID Connect web client secret file", .effect = SettingEffect::AT_ONCE,
     .description = "the file holding the web client's own secret (its first line), mode 0600 and no wider, for a "
                    "web client id of its own; empty: a public client (PKCE alone)"},
    {.element = "webRedirectBase", .type = SettingType::TEXT, .check = isBaseOrEmpty,
     .checkText = "an https:// URL without a path", .adminKey = "oidc-web-redirect-base",
     .adminName = "the OpenID Connect web redirect base", .effect = SettingEffect::AT_ONCE,
     .description = "the web client's HTTPS port as browsers reach it (https://files.example.com); the provider "
                    "sends them back to its /app/api/oidc/callback"},
    {.element = "webNameClaim", .type = SettingType::TEXT, .check = isClaimNameOrEmpty,
     .checkText = "a claim's name or \"\"", .adminKey = "oidc-web-name-claim",
     .adminName = "the OpenID Connect web name claim", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the ID token's claim naming the account a web client's user logs in as (sub when the token "
                    "lacks it); empty: the name claim's",
     .defaultNote = "\"\" (the name claim)"},
    {.element = "webPassword", .type = SettingType::SWITCH, .defaultNumber = 1, .adminKey = "oidc-web-password",
     .adminName = "oidc-web-password", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the web client's password login stays beside single sign-on; off: while the web client's "
                    "single sign-on is set, its page logs in through the provider alone (WebDAV's own logins "
                    "are the account's protocols' to allow)"},
    {.element = "webAccounts", .type = SettingType::LIST, .check = isAccountMapping,
     .checkText = "GROUP:ACCOUNT items separated by commas", .adminKey = "oidc-web-accounts",
     .adminName = "the OpenID Connect web accounts",
     .adminRefusal = "each web account must be GROUP:ACCOUNT: %s", .effect = SettingEffect::AT_ONCE,
     .group = SettingGroup::SITE,
     .description = "the provider's groups whose users log in to the web client as one account, each with the "
                    "account (the first listed of the user's groups counts); a user in none logs in as the "
                    "account of its name"},
};
// Catches a row added without its enumerator, or the reverse, at build time. It compares the
// counts alone: two swapped rows still compile, so their order has to be kept by hand.
static_assert(std::size(ROWS) == ROW_COUNT);

}  // namespace

namespace OidcSettings {

const SettingsFile& file()
{
    // Built once, at the first call, which the language makes safe between threads, and kept until
    // the program ends, so callers may hold on to the reference.
    static const SettingsFile table{
        .path = "\\cnf\\oidc.xml", .group = "oidc", .rows = ROWS, .title = "the OpenID Connect settings file"};
    return table;
}

}  // namespace OidcSettings
