// The account's second factor on its own page in the web client: whether
// it has one; a key made by the server and shown once (its otpauth://
// address and QR code), kept in the web login's memory alone until a code
// of it confirms it, then stored by the administration's own operation
// (as the password change is: its checks, both the site's store and the
// account files, the record naming the account as who asked); removed
// with the password (proven by the login, as the password change's) and
// a present code. Either change ends the account's other web logins; this
// one goes on without being asked a code again.
// A directory user's second factor is the directory's: nothing here.
#include <openssl/crypto.h>
#include <win32/codepage.h>
#include <win32/names.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "AccountSelfService.h"
#include "ThreadOrvaWebServer.h"
#include "../login/AccountSecondFactor.h"
#include "../qrcode/QrCode.h"
#include "../records/TotpKey.h"
#include "../services/ProgramGlobals.h"
#include "orva3/webdav/WebLogins.h"

namespace {

using orva3::webdav::WebLogins;

std::string jsonText(const nlohmann::json& body)
{
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string refusal(const std::string& what)
{
    return jsonText({{"error", what}});
}

std::string nameInUtf8(const std::string& sjis)
{
    std::string text;
    return win32::cp932::toUtf8(sjis, text) ? text : sjis;
}

// The body's string members, all of them there; false when one is not.
bool members(const std::string& body, std::initializer_list<std::pair<const char*, std::string*>> wanted)
{
    const nlohmann::json asked = nlohmann::json::parse(body, nullptr, false);
    if (!asked.is_object()) return false;
    for (const auto& [name, value] : wanted) {
        if (!asked.contains(name) || !asked[name].is_string()) return false;
        *value = asked[name].get<std::string>();
    }
    return true;
}

// The account's key set ("" drops it) by the administration's own edit,
// recorded with the account as who asked: "" when done, else the
// refusal's answer.
std::string factorSet(const std::string& account, const std::string& key)
{
    const std::string refused = AccountSelfService::edit(account, "totp-secret", key, "web client: " + account);
    return refused.empty() ? std::string() : jsonText({{"error", "refused"}, {"reason", refused}});
}

}  // namespace

bool ThreadOrvaWebServer::clientFactor(const std::string& method, const std::string& route, const std::string& body,
                                       int& code, std::string& json)
{
    const bool posted = method == "POST";
    const bool shown = route == "account/factor" && method == "GET";
    if (!shown && !(posted && (route == "account/factor" || route == "account/factor/new" ||
                               route == "account/factor/remove")))
        return false;
    if (shown) {
        clientFactorShown(code, json);
    } else if (fromDirectory) {
        // A directory user's factor is asked by the directory: nothing to
        // change here.
        code = MHD_HTTP_BAD_REQUEST;
        json = refusal("directory");
    } else if (route == "account/factor/new") {
        clientFactorMade(code, json);
    } else if (route == "account/factor") {
        clientFactorConfirmed(body, code, json);
    } else {
        clientFactorRemoved(body, code, json);
    }
    return true;
}

DataAccount ThreadOrvaWebServer::ownAccount() const
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    return dataAccountList.findByName(getUser());
}

void ThreadOrvaWebServer::clientFactorShown(int& code, std::string& json)
{
    code = MHD_HTTP_OK;
    json = jsonText({{"directory", fromDirectory},
                   {"enrolled", !fromDirectory && AccountSecondFactor::isAsked(ownAccount())}});
}

void ThreadOrvaWebServer::clientFactorMade(int& code, std::string& json)
{
    // A second key over the first would remove the factor without its
    // code: the one there is removed first.
    if (AccountSecondFactor::isAsked(ownAccount())) {
        code = MHD_HTTP_CONFLICT;
        json = refusal("enrolled");
        return;
    }
    const std::string key = TotpKey::make();
    if (key.empty() || !WebLogins::global().setEnrolling(getClientCookie(), key)) {
        code = MHD_HTTP_INTERNAL_SERVER_ERROR;
        json = refusal("random");
        return;
    }
    const std::string address = TotpKey::address(nameInUtf8(getUser()), key, TotpKey::ISSUER);
    code = MHD_HTTP_OK;
    json = jsonText({{"secret", key},
                   {"address", address},
                   {"issuer", TotpKey::ISSUER},
                   {"name", nameInUtf8(getUser())},
                   {"qr", QrCode::modules(address)}});
}

void ThreadOrvaWebServer::clientFactorConfirmed(const std::string& body, int& code, std::string& json)
{
    code = MHD_HTTP_BAD_REQUEST;
    std::string given;
    if (!members(body, {{"code", &given}})) {
        json = refusal("form");
        return;
    }
    WebLogins::Login login;
    if (!WebLogins::global().find(getClientCookie(), login) || login.enrolling.empty()) {
        code = MHD_HTTP_CONFLICT;
        json = refusal("enrolling");
        return;
    }
    // The code's step is taken as a login's would be: the code that
    // confirmed the key logs nobody in afterwards.
    DataAccount enrolled = ownAccount();
    enrolled.limits().totpSecret = login.enrolling;
    const bool holds = AccountSecondFactor::takes(enrolled, given, std::time(nullptr));
    OPENSSL_cleanse(enrolled.limits().totpSecret.data(), enrolled.limits().totpSecret.size());
    if (!holds) {
        json = refusal("code");
        return;
    }
    json = factorSet(nameInUtf8(getUser()), login.enrolling);
    OPENSSL_cleanse(login.enrolling.data(), login.enrolling.size());
    if (!json.empty()) return;
    WebLogins::global().secondFactorChanged(getClientCookie(), true);
    code = MHD_HTTP_OK;
    json = jsonText({{"directory", false}, {"enrolled", true}});
}

void ThreadOrvaWebServer::clientFactorRemoved(const std::string& body, int& code, std::string& json)
{
    code = MHD_HTTP_BAD_REQUEST;
    std::string password;
    std::string given;
    if (!members(body, {{"password", &password}, {"code", &given}})) {
        json = refusal("form");
        return;
    }
    const DataAccount account = ownAccount();
    if (!AccountSecondFactor::isAsked(account)) {
        code = MHD_HTTP_CONFLICT;
        json = refusal("none");
        return;
    }
    // A wrong password is a guess: the login scores and counts it.
    const bool passwordHolds = proveOwnPassword(password).answer == PasswordProof::Answer::PROVEN;
    OPENSSL_cleanse(password.data(), password.size());
    if (!passwordHolds) {
        code = MHD_HTTP_FORBIDDEN;
        json = refusal("password");
        return;
    }
    // The code's step is taken as a login's is: a code seen once removes
    // nothing a second time.
    if (!AccountSecondFactor::takes(account, given, std::time(nullptr))) {
        // A guess at what guards the account, scored as a wrong login's.
        server.offend(Offence::FAILED_LOGIN);
        code = MHD_HTTP_FORBIDDEN;
        json = refusal("code");
        return;
    }
    json = factorSet(nameInUtf8(getUser()), std::string());
    if (!json.empty()) return;
    WebLogins::global().secondFactorChanged(getClientCookie(), false);
    code = MHD_HTTP_OK;
    json = jsonText({{"directory", false}, {"enrolled", false}});
}
