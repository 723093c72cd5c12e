// An account's password, SSH keys and second factor, changed by the
// account itself (ApiHolder.h):
//  POST /holders/{name}/password        {"old", "new"}
//  GET  /holders/{name}/keys            its keys; POST {"key"} adds one
//  POST /holders/{name}/keys/remove     {"fingerprint"}
//  GET  /holders/{name}/factor          whether it has a second factor
//  POST /holders/{name}/factor/new      a key to enrol, shown once
//  POST /holders/{name}/factor          {"code"} of the key being enrolled:
//                                       stored with ten recovery codes,
//                                       answered once in the clear
//  POST /holders/{name}/factor/codes    {"password", "code"}: ten new
//                                       recovery codes in place of those left
//  POST /holders/{name}/factor/remove   {"password", "code"}
// Wherever a code is asked, one of the recovery codes is taken in its place
// (once: AccountSecondFactor.h); the factor's state tells how many are left.
// The password given is proven by the login every protocol makes
// (PasswordProof: a locked account is refused its right password as a
// wrong one, a directory user's is asked of the directory, a wrong one
// is scored and counted towards the lock); a change is the
// administration's own operation, with its checks and its record naming
// the account as who asked. A directory user's password, keys and second
// factor are the directory's: proven, they are not changed here
// ("directory"). A change of the password or of the factor ends the
// account's other web logins; the asking one goes on.
#include <openssl/crypto.h>
#include <win32/codepage.h>
#include <win32/names.h>

#include <ctime>
#include <initializer_list>
#include <optional>
#include <utility>

#include "../administration/AccountEdit.h"
#include "../administration/AccountOperations.h"
#include "../login/AccountSecondFactor.h"
#include "../qrcode/QrCode.h"
#include "../records/RecoveryCodes.h"
#include "../records/TotpKey.h"
#include "../services/ProgramGlobals.h"
#include "ApiHolder.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "orva3/sftp/SshKeys.h"
#include "orva3/webdav/WebLogins.h"

namespace {

using ApiHolder::answer;
using ApiHolder::errorWord;
using ApiHolder::utf8Of;
using orva3::webdav::WebLogins;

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

// The account's edit by the administration's own operation: option
// "password", "add-key", "remove-key" or "totp-secret" ("" drops it), and
// with it "totp-recovery" (the recovery codes' digests) when given.
// "" when done, else why not (a line for the account to read).
std::string edit(const AccountHolder& holder, const std::string& option, const std::string& word,
                 const std::optional<std::string>& recovery = std::nullopt)
{
    ApiInstallation installation(ApiHolder::callerOf(holder));
    const std::string account = utf8Of(holder.name);
    const auto done = [&]() -> AdminOutcome {
        if (option == "password")
            return AccountOperations::setPassword(installation, account, [&word] {
                if (word.empty()) refuseAdmin(AdminRefusal::INPUT, "the password is empty; nothing changed", "password");
                return word;
            });
        AccountEdit change;
        change.name = account;
        if (!option.empty()) change.give(option, word);
        if (recovery) change.give("totp-recovery", *recovery);
        return AccountOperations::change(installation, change);
    };
    const AdminOutcome outcome = done();
    return outcome.done() ? std::string() : std::string(outcome.refusal->what());
}

DataAccount ownAccount(const AccountHolder& holder)
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    return dataAccountList.findByName(holder.name);
}

PasswordProof::Proof prove(const AccountHolder& holder, const std::string& password)
{
    return PasswordProof::prove(holder.name, password, holder.client, *holder.party);
}

ApiResponse changePassword(const ApiRequest& request, const AccountHolder& holder)
{
    std::string given;
    std::string wanted;
    if (!members(request.body, {{"old", &given}, {"new", &wanted}})) return errorWord(400, "form");
    // A wrong current password is a guess: the login scores and counts it.
    const PasswordProof::Proof proof = prove(holder, given);
    if (proof.answer == PasswordProof::Answer::UNAVAILABLE) return errorWord(503, "unavailable");
    if (proof.answer != PasswordProof::Answer::PROVEN) return errorWord(403, "old");
    if (proof.fromDirectory) return errorWord(400, "directory");
    if (wanted.empty() || wanted == given) return errorWord(400, "new");
    const std::string why = edit(holder, "password", wanted);
    if (!why.empty()) return ApiHolder::refused(why);
    WebLogins::global().passwordChanged(holder.cookie, wanted);
    return answer(200, {{"changed", true}});
}

ApiResponse listKeys(const ApiRequest&, const AccountHolder& holder)
{
    std::vector<orva3::sftp::SshKeys::Facts> keys;
    std::string reason;
    orva3::sftp::SshKeys::readPublicKeys(ownAccount(holder).getLimits().sshKeys, keys, reason);
    nlohmann::json listed = nlohmann::json::array();
    for (const orva3::sftp::SshKeys::Facts& key : keys)
        listed.push_back({{"type", key.type}, {"fingerprint", key.fingerprint}, {"comment", utf8Of(key.comment)}});
    return answer(200, {{"keys", listed}});
}

ApiHandler changeKeys(const char* option, const char* member)
{
    return ApiHolder::own([option, member](const ApiRequest& request, const AccountHolder& holder) {
        // A directory user logs in with its entry's keys.
        if (holder.fromDirectory) return errorWord(400, "directory");
        std::string word;
        if (!members(request.body, {{member, &word}})) return errorWord(400, "form");
        const std::string why = edit(holder, option, word);
        if (!why.empty()) return ApiHolder::refused(why);
        return listKeys(request, holder);
    });
}

// --- the second factor ----------------------------------------------------------

// A directory user's factor is asked by the directory: nothing to change
// here.
ApiHandler factorChange(ApiHolder::Handler handler, bool admitted = true)
{
    return ApiHolder::own(
        [handler = std::move(handler)](const ApiRequest& request, const AccountHolder& holder) {
            return holder.fromDirectory ? errorWord(400, "directory") : handler(request, holder);
        },
        admitted);
}

// The factor's state: enrolled or not, and while enrolled the recovery
// codes left.
nlohmann::json factorState(const AccountHolder& holder)
{
    const DataAccount account = ownAccount(holder);
    const bool enrolled = !holder.fromDirectory && AccountSecondFactor::isAsked(account);
    nlohmann::json state = {{"directory", holder.fromDirectory}, {"enrolled", enrolled}};
    if (enrolled) state["recovery_codes_left"] = AccountSecondFactor::recoveryLeft(account);
    return state;
}

ApiResponse showFactor(const ApiRequest&, const AccountHolder& holder)
{
    return answer(200, factorState(holder));
}

// The state with the recovery codes just made, shown this once: the
// records keep their digests alone.
ApiResponse withCodes(const AccountHolder& holder, std::vector<std::string>& codes)
{
    nlohmann::json state = factorState(holder);
    state["recovery_codes"] = codes;
    for (std::string& code : codes) OPENSSL_cleanse(code.data(), code.size());
    return answer(200, state);
}

// A key made by the server and shown once (its otpauth:// address and QR
// code), kept in the web login's memory alone until a code of it
// confirms it.
ApiResponse newFactor(const ApiRequest&, const AccountHolder& holder)
{
    // A second key over the first would remove the factor without its
    // code: the one there is removed first.
    if (AccountSecondFactor::isAsked(ownAccount(holder))) return errorWord(409, "enrolled");
    const std::string key = TotpKey::make();
    if (key.empty() || !WebLogins::global().setEnrolling(holder.cookie, key)) return errorWord(500, "random");
    const std::string name = utf8Of(holder.name);
    const std::string address = TotpKey::address(name, key, TotpKey::ISSUER);
    return answer(200, {{"secret", key},
                        {"address", address},
                        {"issuer", TotpKey::ISSUER},
                        {"name", name},
                        {"qr", QrCode::modules(address)}});
}

ApiResponse confirmFactor(const ApiRequest& request, const AccountHolder& holder)
{
    std::string given;
    if (!members(request.body, {{"code", &given}})) return errorWord(400, "form");
    WebLogins::Login login;
    if (!WebLogins::global().find(holder.cookie, login) || login.enrolling.empty()) return errorWord(409, "enrolling");
    // The code's step is taken as a login's would be: the code that
    // confirmed the key logs nobody in afterwards.
    DataAccount enrolled = ownAccount(holder);
    enrolled.limits().totpSecret = login.enrolling;
    const bool holds = AccountSecondFactor::takes(enrolled, given, std::time(nullptr));
    OPENSSL_cleanse(enrolled.limits().totpSecret.data(), enrolled.limits().totpSecret.size());
    if (!holds) return errorWord(400, "code");
    std::vector<std::string> codes;
    std::vector<std::string> digests;
    if (!RecoveryCodes::make(codes, digests)) return errorWord(500, "random");
    const std::string why = edit(holder, "totp-secret", login.enrolling, RecoveryCodes::joined(digests));
    OPENSSL_cleanse(login.enrolling.data(), login.enrolling.size());
    if (!why.empty()) return ApiHolder::refused(why);
    WebLogins::global().secondFactorChanged(holder.cookie, true);
    return withCodes(holder, codes);
}

// The password and a present code (or a recovery code, taken) of an
// account with a factor, as its removal asks: a hijacked web login alone
// gets no codes. Empty when they hold, else the refusal.
std::optional<ApiResponse> refusePresence(const AccountHolder& holder, std::string& password, const std::string& given)
{
    const DataAccount account = ownAccount(holder);
    if (!AccountSecondFactor::isAsked(account)) return errorWord(409, "none");
    // A wrong password is a guess: the login scores and counts it.
    const bool passwordHolds = prove(holder, password).answer == PasswordProof::Answer::PROVEN;
    OPENSSL_cleanse(password.data(), password.size());
    if (!passwordHolds) return errorWord(403, "password");
    // The code's step is taken as a login's is: a code seen once serves
    // nothing a second time.
    std::size_t left = 0;
    if (AccountSecondFactor::take(account, given, std::time(nullptr), left) == AccountSecondFactor::Taken::REFUSED) {
        // A guess at what guards the account, scored as a wrong login's.
        holder.party->offend(Offence::FAILED_LOGIN);
        return errorWord(403, "code");
    }
    return std::nullopt;
}

// Ten new recovery codes in place of those left.
ApiResponse newCodes(const ApiRequest& request, const AccountHolder& holder)
{
    std::string password;
    std::string given;
    if (!members(request.body, {{"password", &password}, {"code", &given}})) return errorWord(400, "form");
    if (const std::optional<ApiResponse> refused = refusePresence(holder, password, given)) return *refused;
    std::vector<std::string> codes;
    std::vector<std::string> digests;
    if (!RecoveryCodes::make(codes, digests)) return errorWord(500, "random");
    const std::string why = edit(holder, "", "", RecoveryCodes::joined(digests));
    if (!why.empty()) return ApiHolder::refused(why);
    return withCodes(holder, codes);
}

// With the password (proven by the login) and a present code.
ApiResponse removeFactor(const ApiRequest& request, const AccountHolder& holder)
{
    std::string password;
    std::string given;
    if (!members(request.body, {{"password", &password}, {"code", &given}})) return errorWord(400, "form");
    if (const std::optional<ApiResponse> refused = refusePresence(holder, password, given)) return *refused;
    const std::string why = edit(holder, "totp-secret", std::string());
    if (!why.empty()) return ApiHolder::refused(why);
    WebLogins::global().secondFactorChanged(holder.cookie, false);
    return answer(200, factorState(holder));
}

}  // namespace

void addHolderRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"POST", "/holders/{}/password", ApiHolder::own(changePassword, false)});
    routes.add({"GET", "/holders/{}/keys", ApiHolder::own(listKeys)});
    routes.add({"POST", "/holders/{}/keys", changeKeys("add-key", "key")});
    routes.add({"POST", "/holders/{}/keys/remove", changeKeys("remove-key", "fingerprint")});
    routes.add({"GET", "/holders/{}/factor", ApiHolder::own(showFactor)});
    routes.add({"POST", "/holders/{}/factor", factorChange(confirmFactor)});
    routes.add({"POST", "/holders/{}/factor/new", factorChange(newFactor)});
    routes.add({"POST", "/holders/{}/factor/remove", factorChange(removeFactor, false)});
    routes.add({"POST", "/holders/{}/factor/codes", factorChange(newCodes, false)});
}
