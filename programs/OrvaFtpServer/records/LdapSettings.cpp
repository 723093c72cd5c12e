/*
 * Describes ldap.xml: where a login may ask who someone is when the server's own accounts don't
 * settle it, either an LDAP directory or an external program or HTTPS service. The predicates come
 * first because the table's rows point to them; each judges the form of a text and nothing more,
 * so a server that passes may still be unreachable. A row joins an element to its default, its
 * check or range, its admin option and its texts, and some have a control on the window's page.
 * The finished table leaves through file() as one shared object, its rows indexed by the header's
 * enum.
 */
#include "LdapSettings.h"

#include <iterator>

#include "CommandId.h"
#include "SettingChecks.h"

using namespace LdapSettings;

namespace LdapSettings {

// The place of the user's name in a home pattern. The default "/%u" in the table repeats it as a
// literal, so a change here must be made there too.
const char* const USER_MARK = "%u";
// The two names a site may write in the sources row. They are compared exactly, and that row's
// default text spells them out again, so all three places have to agree.
const char* const SOURCE_LDAP = "ldap";
const char* const SOURCE_EXTERNAL = "external";

}  // namespace LdapSettings

namespace {

// A server as libldap takes it: ldaps:// or ldap://, a host, an optional port.
bool isLdapUri(const std::string& text)
{
    for (const char* scheme : {"ldaps://", "ldap://"}) {
        const std::string prefix(scheme);
        // compare cuts the range at the end of the text, so one shorter than the scheme is simply
        // unequal and nothing is read past its end.
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = text.substr(prefix.size());
        if (rest.empty()) return false;
        for (char c : rest)
            if (c == '/' || c == '?' || c == ' ' || c == ',') return false;
        return true;
    }
    return false;
}

// A filter in parentheses with a place (or several) for the name: every
// '%' is one of a "%s".
bool isUserFilter(const std::string& text)
{
    // The length is tested first, so front() and back() are never called on an empty text, and
    // "()" is refused as well. Only the outer pair of parentheses is looked at here.
    if (text.size() <= 2 || text.front() != '(' || text.back() != ')' || text.find("%s") == std::string::npos)
        return false;
    // Each step goes two characters on, past the "%s" just accepted. In "(|(uid=%s)(cn=%d))" the
    // '%' at 7 passes and the one at 14 is refused. "%%" is refused too, so a percent sign meant
    // literally is written as the filter escape \25. Since the text ends in ')', a '%' always has
    // a character after it, and at + 2 stays within the text.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
        if (text.compare(at, 2, "%s") != 0) return false;
    return true;
}

// An attribute's name (or its OID): letters, digits, '-' and '.'.
bool isAttributeName(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

// A search of group entries: a filter in parentheses whose every '%' is a
// "%s" (the user's name) or a "%d" (the user's entry), one at least; or
// empty, no search.
bool isGroupFilterOrEmpty(const std::string& text)
{
    // Has to come before the next test, which would take the empty text for a malformed filter.
    if (text.empty()) return true;
    // A filter without any '%' would find the same groups for every user: "(cn=admins)" is refused
    // here, before its inside is looked at.
    if (text.size() <= 2 || text.front() != '(' || text.back() != ')' || text.find('%') == std::string::npos)
        return false;
    // The same walk as in isUserFilter with "%d" allowed beside "%s". In "(member=%d)" the '%' at
    // 8 passes and the search from 10 finds no other. "%u", the mark of the home pattern, is
    // refused in a filter.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
        if (text.compare(at, 2, "%s") != 0 && text.compare(at, 2, "%d") != 0) return false;
    return true;
}

// For the attributes a site may do without. Their rows give the empty text a meaning of its own:
// no key logins, no groups from an attribute, or the home made from the pattern.
bool isAttributeNameOrEmpty(const std::string& text)
{
    return text.empty() || isAttributeName(text);
}

// Takes a single name, not a list: "ldap, external" as a whole would fail. Names with other letter
// case or blanks around them fail as well.
bool isSourceName(const std::string& text)
{
    return text == SOURCE_LDAP || text == SOURCE_EXTERNAL;
}

// An https:// URL with a host, no blanks or control characters; or empty.
bool isHttpsUrlOrEmpty(const std::string& text)
{
    if (text.empty()) return true;
    if (text.compare(0, 8, "https://") != 0 || text.size() == 8 || text[8] == '/') return false;
    // Only 0x21 to 0x7E pass, which leaves out blanks, control characters, DEL and each byte
    // outside ASCII. The casts are there because char may be signed: such bytes would otherwise be
    // negative and be compared by the wrong value.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// The name must occur somewhere in the pattern, or all directory users would share one home. With
// the default "/%u" a user named "user1" gets "/user1"; "/staff" alone is refused. SettingChecks
// judges the folder itself.
bool isHomePattern(const std::string& text)
{
    return SettingChecks::isBelowRoot(text) && text.find(USER_MARK) != std::string::npos;
}

// The rows stand in the order of the header's enum, so a new one goes to the same place in both.
// The five PATH rows name no group and keep SettingRow's default, because a file's place belongs
// to one machine while the other rows are marked as the site's. recheckInterval alone acts at
// once; the rest wait for the next session. A default has to pass its own row's check, as
// "(uid=%s)" and "/%u" do. A row without a page control can still be set by its admin option.
constexpr SettingRow ROWS[] = {
    {.element = "servers", .type = SettingType::LIST, .check = isLdapUri,
     .checkText = "ldaps:// or ldap:// URIs separated by commas", .adminKey = "ldap-servers",
     .adminName = "the LDAP servers",
     .adminRefusal = "each LDAP server must be an ldaps:// or ldap:// URI such as ldaps://ldap.example.com: %s",
     .pageControl = CommandId::ID_LDAP_SERVERS,
     .pageRefusal = "LDAP サーバは ldaps:// または ldap:// で始まる URI をカンマで区切って指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the directory's servers, tried in this order; empty: no directory, the server's own accounts alone",
     .defaultNote = "\"\" (no directory)"},
    {.element = "base", .type = SettingType::TEXT, .adminKey = "ldap-base", .adminName = "the LDAP base",
     .pageControl = CommandId::ID_LDAP_BASE,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the entry below which users are searched (dc=example,dc=com)"},
    {.element = "userFilter", .type = SettingType::TEXT, .defaultText = "(uid=%s)", .check = isUserFilter,
     .checkText = "an LDAP filter in parentheses holding %s", .adminKey = "ldap-user-filter",
     .adminName = "the LDAP user filter", .pageControl = CommandId::ID_LDAP_USER_FILTER,
     .pageRefusal = "ユーザフィルタは %s を含む括弧付きの LDAP フィルタで指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the filter that finds a user, %s its name escaped; (sAMAccountName=%s) for Active Directory"},
    {.element = "bindDn", .type = SettingType::TEXT, .adminKey = "ldap-bind-dn", .adminName = "the LDAP bind DN",
     .pageControl = CommandId::ID_LDAP_BIND_DN,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the service's entry that searches for users; empty: an anonymous search"},
    {.element = "bindPasswordFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "ldap-bind-password-file",
     .adminName = "the LDAP bind password file", .pageControl = CommandId::ID_LDAP_BIND_PASSWORD_FILE,
     .pageRefusal = "バインドパスワードファイルは絶対パスで指定して下さい。", .effect = SettingEffect::NEXT_SESSION,
     .description = "the file holding the service's password (its first line), mode 0600 and no wider"},
    {.element = "caFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "ldap-ca-file", .adminName = "the LDAP CA file",
     .pageControl = CommandId::ID_LDAP_CA_FILE,
     .pageRefusal = "CA 証明書ファイルは絶対パスで指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION,
     .description = "the certificates (PEM) the directory's certificate must lead to; empty: the system's",
     .defaultNote = "\"\" (the system's certificates)"},
    {.element = "startTls", .type = SettingType::SWITCH, .adminKey = "ldap-starttls", .adminName = "ldap-starttls",
     .pageControl = CommandId::ID_LDAP_STARTTLS,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "an ldap:// server is asked for TLS (StartTLS) before anything else is sent"},
    {.element = "allowPlain", .type = SettingType::SWITCH, .adminKey = "ldap-allow-plain",
     .adminName = "ldap-allow-plain",
     .pageControl = CommandId::ID_LDAP_ALLOW_PLAIN,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "an ldap:// server without StartTLS is used in the clear (passwords readable on the way)"},
    {.element = "timeout", .type = SettingType::NUMBER, .defaultNumber = 5, .minimum = 1, .maximum = 120,
     .unit = "seconds", .adminKey = "ldap-timeout", .adminName = "the LDAP time-out",
     .pageControl = CommandId::ID_LDAP_TIMEOUT,
     .pageRefusal = "タイムアウトには1から120までの数値（秒）を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "how long one server may take to connect or to answer before the next is tried"},
    {.element = "keyAttribute", .type = SettingType::TEXT, .defaultText = "sshPublicKey",
     .check = isAttributeNameOrEmpty, .checkText = "an attribute's name or \"\"", .adminKey = "ldap-key-attribute",
     .adminName = "the LDAP key attribute", .pageControl = CommandId::ID_LDAP_KEY_ATTRIBUTE,
     .pageRefusal = "公開鍵の属性は属性名で指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the attribute holding a user's SSH public keys; empty: no SFTP key logins for directory users"},
    {.element = "groupAttribute", .type = SettingType::TEXT, .defaultText = "memberOf",
     .check = isAttributeNameOrEmpty, .checkText = "an attribute's name or \"\"",
     .adminKey = "ldap-group-attribute", .adminName = "the LDAP group attribute",
     .pageControl = CommandId::ID_LDAP_GROUP_ATTRIBUTE,
     .pageRefusal = "グループの属性は属性名で指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the attribute naming a user's groups by their entries (each group known by its first RDN's value)"},
    // Not on the window's page: set by the admin command or the file.
    {.element = "groupFilter", .type = SettingType::TEXT, .check = isGroupFilterOrEmpty,
     .checkText = "an LDAP filter in parentheses holding %s (the user's name) or %d (the user's entry), or \"\"",
     .adminKey = "ldap-group-filter", .adminName = "the LDAP group filter", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "a search below the base for group entries naming the user, each group known by its first "
                    "RDN's value, beside the group attribute's: (memberUid=%s) for posixGroup, (member=%d) for "
                    "groupOfNames, (uniqueMember=%d) for groupOfUniqueNames; empty: no search"},
    {.element = "groupBase", .type = SettingType::TEXT, .adminKey = "ldap-group-base",
     .adminName = "the LDAP group base", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the DN below which the group filter searches; empty: the LDAP base"},
    {.element = "defaultAccount", .type = SettingType::TEXT, .adminKey = "ldap-default-account",
     .adminName = "the LDAP default account",
     .pageControl = CommandId::ID_LDAP_DEFAULT_ACCOUNT,
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the local account whose permissions, folder rules, limits and quota a directory user gets; "
                    "empty: no directory user logs in"},
    {.element = "home", .type = SettingType::FOLDER, .defaultText = "/%u", .check = isHomePattern,
     .checkText = "a folder below the FTP root holding %u", .adminKey = "ldap-home", .adminName = "the LDAP home",
     .pageControl = CommandId::ID_LDAP_HOME,
     .pageRefusal = "ホームは %u を含む FTP ルート以下のフォルダで指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "a directory user's home below the FTP root (in an object store, below the default account's "
                    "prefix), %u the user's name as one folder"},
    // Not on the window's page: set by the admin command or the file.
    {.element = "homeAttribute", .type = SettingType::TEXT, .check = isAttributeNameOrEmpty,
     .checkText = "an attribute's name or \"\"", .adminKey = "ldap-home-attribute",
     .adminName = "the LDAP home attribute", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the attribute holding a user's home (a folder below the FTP root, or a prefix in the default "
                    "account's object store); empty, or a user without it: the home made from the pattern"},
    // Not on the window's page: set by the admin command or the file.
    {.element = "recheckInterval", .type = SettingType::NUMBER, .defaultNumber = 300, .minimum = 1,
     .maximum = 86400, .unit = "seconds", .adminKey = "ldap-recheck-interval",
     .adminName = "the LDAP re-check interval", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "how often the directory is asked again of the users of live sessions: one no longer found "
                    "loses its sessions, one in other groups takes their policy at its next request"},
    // Not on the window's page: set by the admin command or the file.
    {.element = "sources", .type = SettingType::LIST, .defaultText = "ldap, external", .check = isSourceName,
     .checkText = "ldap and external, separated by commas", .adminKey = "identity-sources",
     .adminName = "the identity sources", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the directories a login asks who someone is for a name none of the server's own accounts "
                    "holds (those come first), in this order, the first that knows the name answering; one left "
                    "out is never asked, one not set up is passed over"},
    {.element = "externalProgram", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "external-identity-program",
     .adminName = "the external identity program", .effect = SettingEffect::NEXT_SESSION,
     .description = "the program asked who someone is (run without a shell, the question as JSON on its standard "
                    "input, the answer on its standard output); empty: the URL, if any",
     .defaultNote = "\"\" (none)"},
    {.element = "externalUrl", .type = SettingType::TEXT, .check = isHttpsUrlOrEmpty,
     .checkText = "an https:// URL or \"\"", .adminKey = "external-identity-url",
     .adminName = "the external identity URL", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "the HTTPS service asked who someone is (the question POSTed as JSON, the answer its body), "
                    "when no program is set; empty, and no program: no external source",
     .defaultNote = "\"\" (none)"},
    {.element = "externalCaFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "external-identity-ca-file",
     .adminName = "the external identity CA file", .effect = SettingEffect::NEXT_SESSION,
     .description = "the certificates (PEM) the external identity URL's certificate must lead to; empty: the "
                    "system's",
     .defaultNote = "\"\" (the system's certificates)"},
    {.element = "externalSecretFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "external-identity-secret-file",
     .adminName = "the external identity secret file", .effect = SettingEffect::NEXT_SESSION,
     .description = "the file (mode 0600) of the secret each question is signed with (HMAC-SHA256, as hooks "
                    "sign); empty: unsigned"},
    {.element = "externalTimeout", .type = SettingType::NUMBER, .defaultNumber = 5, .minimum = 1, .maximum = 120,
     .unit = "seconds", .adminKey = "external-identity-timeout", .adminName = "the external identity time-out",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "how long the external source may take to answer (a program is killed then); no answer "
                    "refuses the login for now"},
    {.element = "externalCacheEntries", .type = SettingType::NUMBER, .defaultNumber = 1000, .minimum = 0,
     .maximum = 100000, .unit = "answers", .adminKey = "external-identity-cache-entries",
     .adminName = "the external identity cache's bound", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "how many of the external source's answers are kept, the oldest given up first; 0: none "
                    "kept, every login asks"},
    {.element = "externalCacheSeconds", .type = SettingType::NUMBER, .defaultNumber = 60, .minimum = 0,
     .maximum = 86400, .unit = "seconds", .adminKey = "external-identity-cache-seconds",
     .adminName = "the external identity cache's lifetime", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "how long an answer of the external source is taken again for the same name, secret, "
                    "protocol and address without asking; 0: never"},
    {.element = "externalDefaultAccount", .type = SettingType::TEXT, .adminKey = "external-identity-default-account",
     .adminName = "the external identity default account", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "the local account whose limits an external source's user starts from, the answer's home, "
                    "permissions, quota and protocols in place of its own; empty: nobody logs in so"},
    // Off, the server's own accounts and the directory's users are never
    // the source's business: a site that set a source up for its own users
    // sees no change.
    {.element = "externalAmend", .type = SettingType::SWITCH, .adminKey = "external-identity-amend",
     .adminName = "external-identity-amend", .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE,
     .description = "the external source is asked of a server's own account and a directory user too, once its "
                    "secret is proven: its answer may change the home, permissions, quota, groups and protocols "
                    "for that login, disable it or refuse it; no answer refuses the login for now"},
};
// Fails the build when the table and the enum differ in length, so a row can't be forgotten on one
// side. Exchanged rows go unnoticed, since only the counts are compared; their order has to be
// checked by eye.
static_assert(std::size(ROWS) == ROW_COUNT);

}  // namespace

namespace LdapSettings {

// Gives every caller the same table by reference. It is constant, so it can be read from several
// threads without a lock.
const SettingsFile& file()
{
    // Made at the first call and not at program start, so it doesn't depend on the order in which
    // source files are initialised. The path is written in the system's form with backslashes and
    // starts at the cnf folder, like those of the other settings files.
    static const SettingsFile table{
        .path = "\\cnf\\ldap.xml", .group = "ldap", .rows = ROWS, .title = "the LDAP settings file"};
    return table;
}

}  // namespace LdapSettings
