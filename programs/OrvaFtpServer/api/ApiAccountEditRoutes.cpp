// POST /accounts, PATCH /accounts/{name}, DELETE /accounts/{name} and
// PUT /accounts/{name}/password: the account operations of the
// administration library (AccountOperations.h) with the members of an
// account's JSON as GET /accounts/NAME answers it ("dir", "deny",
// "folder_rules", "download_limit"...; AccountOptions.h lists them), plus
// "name", "enabled", "make_dir" (an add's home and its folder rules'
// folders, a change's rules' folders) and, for an add, "password". A refusal
// names its member. A password is taken from the body only, never
// answered and never recorded. Each write of an existing account takes
// If-Match (ApiVersions.h): a stale one is 412 with the account as it is.
#include "../administration/AccountOperations.h"
#include "../administration/AccountOptions.h"
#include "ApiAccountAnswer.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::notA;
using ApiEditing::refusal;

namespace {

// What GET answers of an account that no edit sets.
bool isShownOnly(const std::string& member)
{
    // The SFTP keys are shown by their fingerprints; add_key and
    // remove_key change them. What the groups give is theirs to change.
    return member == "home" || member == "usage" || member == "ssh_keys" || member == "sources" ||
           member == "effective" || member == "missing_groups" || member == "version";
}

// The body's members as an edit: false with the answer when one is not
// taken. name: a rename (change) or the new account's name (add).
bool editOf(const nlohmann::json& body, bool adding, AccountEdit& edit, std::string& password, ApiResponse& answer)
{
    for (const auto& [member, value] : body.items()) {
        bool on = false;
        if (member == "name") {
            if (!value.is_string()) return answer = notA(member, "a text"), false;
            if (adding)
                edit.name = value.get<std::string>();
            else
                edit.rename = value.get<std::string>();
        } else if (member == "password") {
            if (!adding)
                return answer = refusal(400, "a password is set with PUT /accounts/NAME/password", member), false;
            if (!value.is_string()) return answer = notA(member, "a text"), false;
            password = value.get<std::string>();
        } else if (member == "enabled") {
            if (!ApiEditing::switchOf(value, on)) return answer = notA(member, "true or false"), false;
            edit.enabled = on;
        } else if (member == "status") {
            if (value != "enabled" && value != "disabled")
                return answer = notA(member, "\"enabled\" or \"disabled\""), false;
            edit.enabled = value == "enabled";
        } else if (member == "make_dir") {
            if (!ApiEditing::switchOf(value, on)) return answer = notA(member, "true or false"), false;
            edit.makeHome = on;
        } else if (member == "mounts" && value.is_array()) {
            // As GET answers them: each {"path", "storage", "quota_bytes",
            // "quota_files"}, into the lines the record keeps.
            std::string lines;
            for (const nlohmann::json& mount : value) {
                if (!mount.is_object() || !mount.contains("path") || !mount["path"].is_string() ||
                    !mount.contains("storage") || !mount["storage"].is_string())
                    return answer = notA(member, "a list of {\"path\": ..., \"storage\": ...}"), false;
                std::string line = mount["path"].get<std::string>() + "=" + mount["storage"].get<std::string>();
                for (const char* quota : {"quota_bytes", "quota_files"}) {
                    if (!mount.contains(quota)) continue;
                    if (!mount[quota].is_number_unsigned())
                        return answer = notA(member + "." + quota, "a whole number"), false;
                    std::string key = quota;
                    key[5] = '-';
                    line += "," + key + "=" + std::to_string(mount[quota].get<std::uint64_t>());
                }
                lines += (lines.empty() ? "" : "\n") + line;
            }
            edit.give("mounts", lines);
        } else if (member == "folder_rules") {
            if (!ApiEditing::giveOption(member, nullptr, value, edit, answer)) return false;
        } else if (const AccountOption* option = AccountOptions::byMember(member)) {
            if (!ApiEditing::giveOption(member, option, value, edit, answer)) return false;
        } else if (!isShownOnly(member)) {
            return answer = refusal(400, "no account field " + member, member), false;
        }
    }
    return true;
}

ApiResponse addAccount(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    AccountEdit edit;
    std::string password;
    if (!editOf(body, true, edit, password, answer)) return answer;
    if (edit.name.empty()) return refusal(400, "the account name is empty", "name");
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = AccountOperations::add(installation, edit, [&password] {
        if (password.empty()) refuseAdmin(AdminRefusal::INPUT, "the password is empty; nothing changed", "password");
        return password;
    });
    if (!outcome.done()) return refusal(*outcome.refusal);
    return installation.answer(accountAnswer(edit.name, 201));
}

ApiResponse changeAccount(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    AccountEdit edit;
    std::string password;
    if (!editOf(body, false, edit, password, answer)) return answer;
    edit.name = request.parameters.at(0);
    if (!ApiVersions::expected(request, edit.version, answer)) return answer;
    ApiInstallation installation(request.caller);
    // An account switched on or off alone is said so, as the command line's
    // account enable and disable say it.
    const bool switchedOnly = edit.enabled && !edit.rename && edit.options.empty();
    const AdminOutcome outcome =
        switchedOnly ? AccountOperations::setEnabled(installation, edit.name, *edit.enabled, edit.version)
                     : AccountOperations::change(installation, edit);
    if (!outcome.done()) return ApiVersions::refusal(*outcome.refusal, [&] { return accountAnswer(edit.name, 200); });
    return installation.answer(accountAnswer(edit.rename.value_or(edit.name), 200));
}

ApiResponse removeAccount(const ApiRequest& request)
{
    std::optional<int> version;
    ApiResponse answer;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = AccountOperations::remove(installation, request.parameters.at(0), version);
    if (!outcome.done())
        return ApiVersions::refusal(*outcome.refusal, [&] { return accountAnswer(request.parameters.at(0), 200); });
    return installation.answer(ApiResponse::json(200, {{"removed", request.parameters.at(0)}}));
}

ApiResponse setPassword(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    if (body.size() != 1 || !body.contains("password") || !body["password"].is_string())
        return refusal(400, "the body is {\"password\": \"...\"}", "password");
    const std::string password = body["password"].get<std::string>();
    std::optional<int> version;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = AccountOperations::setPassword(
        installation, request.parameters.at(0),
        [&password] {
            if (password.empty())
                refuseAdmin(AdminRefusal::INPUT, "the password is empty; nothing changed", "password");
            return password;
        },
        version);
    if (!outcome.done())
        return ApiVersions::refusal(*outcome.refusal, [&] { return accountAnswer(request.parameters.at(0), 200); });
    // The account's new version, for a writer that goes on editing it.
    const ApiResponse now = accountAnswer(request.parameters.at(0), 200);
    ApiResponse done = ApiResponse::json(200, {{"account", request.parameters.at(0)}, {"password", "set"}});
    for (const auto& header : now.headers) done.headers.push_back(header);
    return installation.answer(done);
}

}  // namespace

void addAccountEditRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"POST", "/accounts", addAccount});
    routes.add({"PATCH", "/accounts/{}", changeAccount});
    routes.add({"DELETE", "/accounts/{}", removeAccount});
    routes.add({"PUT", "/accounts/{}/password", setPassword});
}
