// The account's own page in the web client: its password (the current one
// asked and proven by the login itself, PasswordProof: a locked account is
// refused it, a wrong one is scored and counted as a wrong login's; the
// new one set by the administration's own operation, so its checks and
// records hold; the account's other web logins end, this one goes on with
// the new password) and its SSH public keys (listed; added and removed
// with the checks of the admin's key field). A directory user's password
// and keys are the directory's: proven, the password is not changed here,
// and no key is added or removed.
#include <win32/codepage.h>
#include <win32/names.h>

#include <nlohmann/json.hpp>

#include "AccountSelfService.h"
#include "PasswordProof.h"
#include "ThreadOrvaWebServer.h"
#include "../services/ProgramGlobals.h"
#include "orva3/sftp/SshKeys.h"
#include "orva3/webdav/WebLogins.h"

namespace {

std::string error(const std::string& what)
{
    return nlohmann::json{{"error", what}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The account's name as the administration's operations take it (UTF-8).
std::string utf8Of(const std::string& sjis)
{
    std::string text;
    return win32::cp932::toUtf8(sjis, text) ? text : sjis;
}

}  // namespace

bool ThreadOrvaWebServer::clientAccount(const std::string& method, const std::string& route, const std::string& body,
                                        int& code, std::string& json)
{
    const bool posted = method == "POST";
    if (route == "account/password" && posted) clientPasswordChanged(body, code, json);
    else if (route == "account/keys" && method == "GET") clientKeys(code, json);
    else if (route == "account/keys" && posted) clientKeysChanged("add-key", "key", body, code, json);
    else if (route == "account/keys/remove" && posted) clientKeysChanged("remove-key", "fingerprint", body, code, json);
    else return clientFactor(method, route, body, code, json);
    return true;
}

PasswordProof::Proof ThreadOrvaWebServer::proveOwnPassword(const std::string& password)
{
    return PasswordProof::prove(getUser(), password, {getIpAddress(), getPort(), listenerName()}, server);
}

void ThreadOrvaWebServer::clientPasswordChanged(const std::string& body, int& code, std::string& json)
{
    code = MHD_HTTP_BAD_REQUEST;
    const nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (!asked.is_object() || !asked.contains("old") || !asked["old"].is_string() || !asked.contains("new") ||
        !asked["new"].is_string()) {
        json = error("form");
        return;
    }
    const std::string given = asked["old"].get<std::string>();
    const std::string wanted = asked["new"].get<std::string>();
    // A wrong current password is a guess: the login scores and counts it.
    const PasswordProof::Proof proof = proveOwnPassword(given);
    if (proof.answer == PasswordProof::Answer::UNAVAILABLE) {
        code = MHD_HTTP_SERVICE_UNAVAILABLE;
        json = error("unavailable");
        return;
    }
    if (proof.answer != PasswordProof::Answer::PROVEN) {
        code = MHD_HTTP_FORBIDDEN;
        json = error("old");
        return;
    }
    if (proof.fromDirectory) {
        json = error("directory");
        return;
    }
    if (wanted.empty() || wanted == given) {
        json = error("new");
        return;
    }
    const std::string refused =
        AccountSelfService::edit(utf8Of(getUser()), "password", wanted, "web client: " + utf8Of(getUser()));
    if (!refused.empty()) {
        json = nlohmann::json{{"error", "refused"}, {"reason", refused}}.dump(-1, ' ', false,
                                                                             nlohmann::json::error_handler_t::replace);
        return;
    }
    orva3::webdav::WebLogins::global().passwordChanged(getClientCookie(), wanted);
    code = MHD_HTTP_OK;
    json = nlohmann::json{{"changed", true}}.dump();
}

void ThreadOrvaWebServer::clientKeys(int& code, std::string& json)
{
    DataAccount account;
    {
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        account = dataAccountList.findByName(getUser());
    }
    std::vector<orva3::sftp::SshKeys::Facts> keys;
    std::string reason;
    orva3::sftp::SshKeys::readPublicKeys(account.getLimits().sshKeys, keys, reason);
    nlohmann::json listed = nlohmann::json::array();
    for (const orva3::sftp::SshKeys::Facts& key : keys)
        listed.push_back({{"type", key.type}, {"fingerprint", key.fingerprint}, {"comment", utf8Of(key.comment)}});
    code = MHD_HTTP_OK;
    json = nlohmann::json{{"keys", listed}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ThreadOrvaWebServer::clientKeysChanged(const char* option, const char* member, const std::string& body,
                                            int& code, std::string& json)
{
    code = MHD_HTTP_BAD_REQUEST;
    // A directory user logs in with its entry's keys.
    if (fromDirectory) {
        json = error("directory");
        return;
    }
    const nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (!asked.is_object() || !asked.contains(member) || !asked[member].is_string()) {
        json = error("form");
        return;
    }
    const std::string refused = AccountSelfService::edit(utf8Of(getUser()), option, asked[member].get<std::string>(),
                                                         "web client: " + utf8Of(getUser()));
    if (!refused.empty()) {
        json = nlohmann::json{{"error", "refused"}, {"reason", refused}}.dump(-1, ' ', false,
                                                                             nlohmann::json::error_handler_t::replace);
        return;
    }
    clientKeys(code, json);
}
