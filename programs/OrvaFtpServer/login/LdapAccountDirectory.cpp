#include "LdapAccountDirectory.h"

#include <ldap.h>
#include <sys/stat.h>


#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include <win32/codepage.h>
#include <win32/path.h>

#include "LdapConnections.h"
#include "LdapFilter.h"

namespace {

bool isPlainUri(const std::string& uri)
{
    return uri.compare(0, 7, "ldap://") == 0;
}

std::string errorText(int code)
{
    const char* text = ldap_err2string(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

// The diagnostic a failed operation left on its connection (TLS's reason
// for a refused certificate), after the code's own text.
std::string failure(LDAP* ld, int code)
{
    std::string text = errorText(code);
    char* message = nullptr;
    if (ld != nullptr && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == LDAP_OPT_SUCCESS &&
        message != nullptr) {
        // GnuTLS's failures reach it only as this: it says nothing.
        if (*message != '\0' && std::string(message) != "(unknown error code)")
            text += " (" + std::string(message) + ")";
        ldap_memfree(message);
    }
    return text;
}

// Whether the connection has failed (and the next server may answer), as
// against an answer the directory gave.
bool isConnectionFailure(int code)
{
    return code == LDAP_SERVER_DOWN || code == LDAP_TIMEOUT || code == LDAP_CONNECT_ERROR || code == LDAP_BUSY ||
           code == LDAP_UNAVAILABLE || code == LDAP_LOCAL_ERROR || code == LDAP_OTHER;
}

struct Unbind {
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Connection = std::unique_ptr<LDAP, Unbind>;

// A connection to the server, TLS set up and StartTLS done when asked;
// empty, with why, when it cannot be had.
Connection open(const std::string& server, const std::string& caFile, bool startTls, const timeval& timeout,
                std::string& why)
{
    LDAP* opened = nullptr;
    int code = ldap_initialize(&opened, server.c_str());
    Connection ld(opened);
    if (code != LDAP_SUCCESS || !ld) {
        why = errorText(code);
        return nullptr;
    }
    const int version = LDAP_VERSION3;
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    const int tls12 = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
    const int newContext = 0;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
    // The certificate is checked, its name too, whatever ldap.conf says.
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_PROTOCOL_MIN, &tls12);
    if (!caFile.empty()) ldap_set_option(ld.get(), LDAP_OPT_X_TLS_CACERTFILE, caFile.c_str());
    code = ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &newContext);
    if (code != LDAP_OPT_SUCCESS) {
        why = "TLS cannot be set up: " + failure(ld.get(), code);
        return nullptr;
    }
    if (startTls && (code = ldap_start_tls_s(ld.get(), nullptr, nullptr)) != LDAP_SUCCESS) {
        // Connected, so what failed is the handshake.
        why = "StartTLS: " + failure(ld.get(), code) +
              (code == LDAP_CONNECT_ERROR ? ": the TLS handshake failed (a certificate that does "
                                            "not lead to ldap-ca-file's CA or names another host?)"
                                          : "");
        return nullptr;
    }
    return ld;
}

// A connection taken for one server: given back for the next login when
// the directory answered on it, closed when anything failed on it.
struct Kept {
    Kept(std::string key, LDAP* taken) : key(std::move(key)), connection(taken) {}
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        if (answered) LdapConnections::shared().give(key, connection.release());
    }
    LDAP* get() const { return connection.get(); }
    AccountDirectory::Answer answer(AccountDirectory::Answer given)
    {
        answered = true;
        return given;
    }

    std::string key;
    Connection connection;
    bool answered = false;
};

struct FreeMessage {
    void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};

struct FreeValues {
    void operator()(berval** values) const { ldap_value_free_len(values); }
};

int simpleBind(LDAP* ld, const std::string& dn, const std::string& password)
{
    berval credential;
    credential.bv_val = const_cast<char*>(password.data());
    credential.bv_len = password.size();
    return ldap_sasl_bind_s(ld, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &credential, nullptr, nullptr,
                            nullptr);
}

// The service's password: the file's first line. The file must be no one's
// but its owner's (mode 0600 or narrower).
bool readServicePassword(const std::string& recordPath, std::string& password, std::string& reason)
{
    std::string path;
    if (!win32::toLinuxPath(recordPath, path)) {
        reason = "the bind password file's path cannot be used";
        return false;
    }
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        reason = "the bind password file " + path + " cannot be read";
        return false;
    }
    if ((facts.st_mode & 077) != 0) {
        reason = "the bind password file " + path + " may be read by others than its owner (make it 0600)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::getline(in, password)) password.clear();
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        reason = "the bind password file " + path + " holds no password";
        return false;
    }
    return true;
}

// A group's name: its entry's first RDN's value ("cn=partners,ou=groups,..." is "partners").
bool firstRdnValue(const berval& value, std::string& name)
{
    LDAPDN dn = nullptr;
    const std::string text(value.bv_val, value.bv_len);
    if (ldap_str2dn(text.c_str(), &dn, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || dn == nullptr) return false;
    const bool found = dn[0] != nullptr && dn[0][0] != nullptr;
    if (found) name.assign(dn[0][0]->la_value.bv_val, dn[0][0]->la_value.bv_len);
    ldap_dnfree(dn);
    return found;
}

// The groups whose entries a search finds naming the user (a posixGroup's
// memberUid, a groupOfNames' member), by their first RDN's value; false
// when the search fails: a user's groups are never taken for fewer than
// the directory holds, since a group may also take rights away.
bool groupsSearched(LDAP* ld, const std::string& base, const std::string& filter, timeval& timeout,
                    std::vector<std::string>& groups, int& code)
{
    // Only the entries' names: "1.1" asks for no attribute.
    char noAttributes[] = "1.1";
    char* attributes[] = {noAttributes, nullptr};
    LDAPMessage* result = nullptr;
    code = ldap_search_ext_s(ld, base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), attributes, 0, nullptr,
                             nullptr, &timeout, LdapAccountDirectory::MOST_GROUPS, &result);
    std::unique_ptr<LDAPMessage, FreeMessage> found(result);
    if (code != LDAP_SUCCESS) return false;
    for (LDAPMessage* entry = ldap_first_entry(ld, found.get()); entry != nullptr;
         entry = ldap_next_entry(ld, entry)) {
        char* dnText = ldap_get_dn(ld, entry);
        if (dnText == nullptr) continue;
        std::string groupName;
        berval value{static_cast<ber_len_t>(std::strlen(dnText)), dnText};
        if (firstRdnValue(value, groupName) &&
            std::find(groups.begin(), groups.end(), groupName) == groups.end())
            groups.push_back(groupName);
        ldap_memfree(dnText);
    }
    return true;
}

std::vector<std::string> valuesOf(LDAP* ld, LDAPMessage* entry, const std::string& attribute)
{
    std::vector<std::string> values;
    if (attribute.empty()) return values;
    std::unique_ptr<berval*, FreeValues> found(ldap_get_values_len(ld, entry, attribute.c_str()));
    if (!found) return values;
    for (berval** value = found.get(); *value != nullptr; ++value)
        values.emplace_back((*value)->bv_val, (*value)->bv_len);
    return values;
}

// A name as the directory's matching of names takes it (caseIgnoreMatch,
// as uid and sAMAccountName are compared): spaces at either end dropped,
// runs of them within made one, ASCII letters in lower case.
std::string matchingForm(const std::string& name)
{
    std::string form;
    bool space = false;
    for (char c : name) {
        if (c == ' ') {
            space = !form.empty();
            continue;
        }
        if (space) form += ' ';
        space = false;
        form += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return form;
}

}  // namespace

std::string LdapAccountDirectory::nameHeld(const std::vector<std::string>& values, const std::string& given)
{
    if (values.empty()) return given;
    // An entry of several names is one account all the same, whichever
    // found it (and whatever order the server sends them in): the least.
    std::string least = values.front();
    for (const std::string& value : values) {
        const std::string form = matchingForm(value);
        const std::string leastForm = matchingForm(least);
        if (form < leastForm || (form == leastForm && value < least)) least = value;
    }
    return least;
}

LdapAccountDirectory::LdapAccountDirectory(const DataLdap& settings) : settings(settings) {}

std::vector<std::string> LdapAccountDirectory::plainServers(const DataLdap& settings)
{
    std::vector<std::string> plain;
    if (settings.isStartTls() || !settings.isPlainAllowed()) return plain;
    for (const std::string& server : settings.getServers())
        if (isPlainUri(server)) plain.push_back(server);
    return plain;
}

AccountDirectory::Answer LdapAccountDirectory::find(const std::string& name, Identity& identity)
{
    return ask(name, nullptr, identity);
}

AccountDirectory::Answer LdapAccountDirectory::verify(const std::string& name, const std::string& password,
                                                      Identity& identity)
{
    // An "unauthenticated bind" (a DN, no password) succeeds in LDAP: never one.
    if (password.empty()) return Answer::WRONG_SECRET;
    return ask(name, &password, identity);
}

AccountDirectory::Answer LdapAccountDirectory::ask(const std::string& name, const std::string* password,
                                                   Identity& identity)
{
    // The directory speaks UTF-8; the name comes as the system's text.
    std::string utf8Name;
    if (name.empty() || !win32::cp932::toUtf8(name, utf8Name)) return Answer::NOT_FOUND;
    std::string servicePassword;
    if (!settings.getBindDn().empty() &&
        !readServicePassword(settings.getBindPasswordFile(), servicePassword, identity.reason))
        return Answer::UNAVAILABLE;
    std::string caFile;
    if (!settings.getCaFile().empty() && !win32::toLinuxPath(settings.getCaFile(), caFile)) {
        identity.reason = "the CA file's path cannot be used";
        return Answer::UNAVAILABLE;
    }
    const std::string filter = LdapFilter::forUser(settings.getUserFilter(), utf8Name);
    const std::string keyAttribute = settings.getKeyAttribute();
    const std::string groupAttribute = settings.getGroupAttribute();
    const std::string nameAttribute = LdapFilter::nameAttribute(settings.getUserFilter());
    const std::string homeAttribute = settings.getHomeAttribute();
    std::vector<char*> attributes;
    if (!nameAttribute.empty()) attributes.push_back(const_cast<char*>(nameAttribute.c_str()));
    if (!homeAttribute.empty()) attributes.push_back(const_cast<char*>(homeAttribute.c_str()));
    if (!keyAttribute.empty()) attributes.push_back(const_cast<char*>(keyAttribute.c_str()));
    if (!groupAttribute.empty()) attributes.push_back(const_cast<char*>(groupAttribute.c_str()));
    // No attribute at all: "1.1" asks for none.
    char noAttributes[] = "1.1";
    if (attributes.empty()) attributes.push_back(noAttributes);
    attributes.push_back(nullptr);
    timeval timeout{settings.getTimeout(), 0};
    const LdapConnections::QuietPipe quiet;

    std::string reasons;
    const auto passOver = [&reasons](const std::string& server, const std::string& why) {
        reasons += (reasons.empty() ? "" : "; ") + server + ": " + why;
    };
    for (const std::string& server : settings.getServers()) {
        const bool startTls = isPlainUri(server) && settings.isStartTls();
        if (isPlainUri(server) && !startTls && !settings.isPlainAllowed()) {
            passOver(server, "ldap:// without StartTLS while ldap-allow-plain is off");
            continue;
        }
        const std::string key = LdapConnections::keyOf(server, caFile, startTls, settings.getTimeout());
        std::string why;
        Kept ld(key, LdapConnections::shared().take(key));
        const bool reused = static_cast<bool>(ld.connection);
        if (!reused && !(ld.connection = open(server, caFile, startTls, timeout, why))) {
            passOver(server, why);
            continue;
        }
        int code = simpleBind(ld.get(), settings.getBindDn(), servicePassword);
        // A kept connection the server closed since (a restart, its idle
        // time-out): a fresh one is asked before the server is passed over.
        if (reused && isConnectionFailure(code)) {
            if (!(ld.connection = open(server, caFile, startTls, timeout, why))) {
                passOver(server, why);
                continue;
            }
            code = simpleBind(ld.get(), settings.getBindDn(), servicePassword);
        }
        if (code != LDAP_SUCCESS) {
            passOver(server, "the service's bind: " + failure(ld.get(), code));
            continue;
        }
        LDAPMessage* result = nullptr;
        code = ldap_search_ext_s(ld.get(), settings.getBase().c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(),
                                 attributes.data(), 0, nullptr, nullptr, &timeout, 2, &result);
        std::unique_ptr<LDAPMessage, FreeMessage> found(result);
        // A base that is not there is the settings' fault, not the users':
        // said as a directory that cannot answer, never scored.
        if (code != LDAP_SUCCESS && code != LDAP_SIZELIMIT_EXCEEDED) {
            passOver(server, "the search: " + failure(ld.get(), code));
            continue;
        }
        // Nobody, or more than one entry: no one is that name.
        if (!found || ldap_count_entries(ld.get(), found.get()) != 1) return ld.answer(Answer::NOT_FOUND);
        LDAPMessage* entry = ldap_first_entry(ld.get(), found.get());
        char* dnText = entry != nullptr ? ldap_get_dn(ld.get(), entry) : nullptr;
        if (dnText == nullptr) return ld.answer(Answer::NOT_FOUND);
        const std::string dn(dnText);
        ldap_memfree(dnText);
        // The entry's own name, told whether the password is right or not:
        // a wrong one counts towards that name's lock. One the server's
        // text cannot hold is no account's.
        if (!win32::cp932::fromUtf8Reversible(nameHeld(valuesOf(ld.get(), entry, nameAttribute), utf8Name),
                                             identity.name))
            return ld.answer(Answer::NOT_FOUND);

        std::string keys;
        for (const std::string& key : valuesOf(ld.get(), entry, keyAttribute)) keys += key + "\n";
        std::vector<std::string> groups;
        for (const std::string& group : valuesOf(ld.get(), entry, groupAttribute)) {
            std::string groupName;
            berval value{static_cast<ber_len_t>(group.size()), const_cast<char*>(group.data())};
            if (firstRdnValue(value, groupName)) groups.push_back(groupName);
        }
        // Still bound as the service, which may read the groups.
        const std::string groupFilter = settings.getGroupFilter();
        if (!groupFilter.empty() &&
            !groupsSearched(ld.get(), settings.getGroupBase().empty() ? settings.getBase() : settings.getGroupBase(),
                            LdapFilter::forGroups(groupFilter, nameHeld(valuesOf(ld.get(), entry, nameAttribute),
                                                                        utf8Name),
                                                  dn),
                            timeout, groups, code)) {
            passOver(server, "the groups' search: " + failure(ld.get(), code));
            continue;
        }
        if (password != nullptr) {
            code = simpleBind(ld.get(), dn, *password);
            if (isConnectionFailure(code)) {
                passOver(server, "the user's bind: " + failure(ld.get(), code));
                continue;
            }
            if (code != LDAP_SUCCESS) return ld.answer(Answer::WRONG_SECRET);
        }
        // A home the server's text cannot hold is none: the pattern's then.
        const std::vector<std::string> homes = valuesOf(ld.get(), entry, homeAttribute);
        if (homes.empty() || !win32::cp932::fromUtf8Reversible(homes.front(), identity.home)) identity.home.clear();
        identity.publicKeys = keys;
        identity.groups = groups;
        return ld.answer(Answer::FOUND);
    }
    identity.reason = reasons.empty() ? "no server" : reasons;
    return Answer::UNAVAILABLE;
}
