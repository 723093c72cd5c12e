// GET /admins, GET /admins/{name}, POST /admins, PATCH /admins/{name} and
// DELETE /admins/{name}: the web console's administrators
// (ConsoleAdmins.h) with their roles (RoleRights.h), as orva-ftpd-admin's
// admin commands make them. An administrator is answered with its name,
// "role", the "permissions" the role holds, "enabled", "second_factor",
// "recovery_codes_left" and "version" (its ETag too); a change or a remove
// takes If-Match (ApiVersions.h). Never a password, a hash or a key.
// The console reads the file at each request: an edit here is the
// console's at once, and a password changed or a second factor removed
// ends the administrator's console sessions.
#include "../administration/ConsoleAdmins.h"
#include "../administration/RoleRights.h"
#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::notA;
using ApiEditing::refusal;

namespace {

// An operation's refusal thrown on, for a route that runs several.
void require(const AdminOutcome& outcome)
{
    // The refusal is copied into a throw, so it leaves the lambda that adminAttempt runs and the
    // steps after a refused one are skipped. Call it only inside such a lambda.
    if (!outcome.done()) throw *outcome.refusal;
}

// Returned by value: the copy is made while the guard still holds the lock, and the lock is
// released before a caller starts work on the administrators' file.
std::string dataDir()
{
    DataLock::Guard guard(DataLock::get());
    return dataConfig.getDataDir();
}

// The factor is told only as a yes or no (a non-empty secret gives true) and the recovery codes
// only as a count, so neither value reaches the answer.
nlohmann::json adminJson(const ConsoleAdmins::Admin& admin)
{
    return {{"name", admin.name},
            {"role", admin.role},
            {"permissions", RoleRights::held(admin.role, admin.permissions)},
            {"enabled", admin.enabled},
            {"second_factor", !admin.secret.empty()},
            {"recovery_codes_left", admin.recovery.size()},
            {"version", admin.version}};
}

// The list is read anew for each answer, so after an edit the body and its tag carry the version
// then stored. The name must match exactly. The status is the caller's: 201 after an add, 200
// otherwise.
ApiResponse adminAnswer(const std::string& name, int status)
{
    std::vector<ConsoleAdmins::Admin> admins;
    const AdminOutcome listed = ConsoleAdmins::list(dataDir(), admins);
    if (!listed.done()) return refusal(*listed.refusal);
    for (const ConsoleAdmins::Admin& admin : admins)
        if (admin.name == name) return ApiVersions::tagged(ApiResponse::json(status, adminJson(admin)), admin.version);
    return ApiResponse::error(404, "no console administrator " + name);
}

// The role and permissions members into the change; false with the answer
// when one is not of its kind.
bool roleOf(const nlohmann::json& body, ConsoleAdmins::Change& change, ApiResponse& answer)
{
    // The role is read before the permissions because the test at the end of the permissions block
    // depends on it. Each refusal uses the comma operator: it fills the answer, then returns
    // false.
    if (body.contains("role")) {
        if (!body["role"].is_string()) return answer = notA("role", "a text"), false;
        change.role = body["role"].get<std::string>();
    }
    // Every entry is checked even where the list is then dropped. With no role given, value_or
    // yields CUSTOM and the list is kept; with a named role it is left out of the change, so
    // change.permissions is never set beside one.
    if (body.contains("permissions")) {
        const nlohmann::json& given = body["permissions"];
        if (!given.is_array()) return answer = notA("permissions", "a list of texts"), false;
        std::vector<std::string> permissions;
        for (const nlohmann::json& each : given) {
            if (!each.is_string()) return answer = notA("permissions", "a list of texts"), false;
            permissions.push_back(each.get<std::string>());
        }
        // A named role's list (as GET answers it) is the role's own.
        if (change.role.value_or(RoleRights::CUSTOM) == RoleRights::CUSTOM) change.permissions = permissions;
    }
    return true;
}

// Stops at the first member not in the list and names it in the answer, so a misspelt member gets
// a 400 instead of being passed over. The comparison is by text, as member is a std::string.
bool onlyMembers(const nlohmann::json& body, std::initializer_list<const char*> taken, ApiResponse& answer)
{
    for (const auto& [member, value] : body.items()) {
        bool known = false;
        for (const char* each : taken) known = known || member == each;
        if (!known) return answer = refusal(400, "a console administrator takes no " + member, member), false;
    }
    return true;
}

ApiResponse addAdmin(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    if (!onlyMembers(body, {"name", "password", "role", "permissions", "enabled"}, answer)) return answer;
    // The kind is tested before get<std::string>() is called here and below, since get throws on a
    // value of another kind.
    if (!body.contains("name") || !body["name"].is_string()) return notA("name", "a text");
    if (!body.contains("password") || !body["password"].is_string() || body["password"].get<std::string>().empty())
        return refusal(400, "a console administrator needs a password", "password");
    ConsoleAdmins::Change change;
    if (!roleOf(body, change, answer)) return answer;
    bool enabled = true;
    if (body.contains("enabled") && !ApiEditing::switchOf(body["enabled"], enabled)) return notA("enabled", "true or false");
    const std::string name = body["name"].get<std::string>();
    std::string password = body["password"].get<std::string>();
    const std::string folder = dataDir();
    // A disabled administrator takes two edits: the add, which is given no enabled state, then a
    // change that sets nothing but enabled.
    const AdminOutcome outcome = adminAttempt([&] {
        require(ConsoleAdmins::add(folder, name, [&password] { return password; },
                                   change.role.value_or(RoleRights::FULL),
                                   change.permissions.value_or(std::vector<std::string>())));
        // Leaves the lambda only; the outcome check, the record and the answer below still follow.
        if (enabled) return;
        ConsoleAdmins::Change off;
        off.enabled = false;
        require(ConsoleAdmins::change(folder, name, off));
    });
    if (!outcome.done()) return refusal(*outcome.refusal);
    // Made after the outcome is known, so a refused add tells and records nothing.
    ApiInstallation installation(request.caller);
    installation.tell("console administrator " + name + " added (" + change.role.value_or(RoleRights::FULL) + ")");
    installation.record();
    return installation.answer(adminAnswer(name, 201));
}

ApiResponse changeAdmin(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    // These are the members adminJson answers with, plus password, so a body built from a GET
    // passes this check of names. recovery_codes_left is accepted but not read in this function.
    if (!onlyMembers(body, {"role", "permissions", "enabled", "password", "second_factor", "name", "version",
                            "recovery_codes_left"},
                     answer))
        return answer;
    const std::string name = request.parameters.at(0);
    // The name may be repeated but not changed; a name that is not a text compares unequal too and
    // gets the same refusal.
    if (body.contains("name") && body["name"] != name) return refusal(400, "a console administrator keeps its name", "name");
    ConsoleAdmins::Change change;
    if (!roleOf(body, change, answer)) return answer;
    if (!ApiVersions::expected(request, change.version, answer)) return answer;
    if (body.contains("enabled")) {
        bool on = true;
        if (!ApiEditing::switchOf(body["enabled"], on)) return notA("enabled", "true or false");
        change.enabled = on;
    }
    std::string password;
    // An empty password is refused here, which lets the empty string further down mean that none
    // was given.
    if (body.contains("password")) {
        if (!body["password"].is_string() || body["password"].get<std::string>().empty())
            return refusal(400, "the new password is empty", "password");
        password = body["password"].get<std::string>();
    }
    // Three cases: left out, the factor stays; false, it is dropped below; true, the request is
    // refused before any edit has begun.
    bool dropFactor = false;
    if (body.contains("second_factor")) {
        bool on = true;
        if (!ApiEditing::switchOf(body["second_factor"], on)) return notA("second_factor", "true or false");
        // A key is enrolled by its administrator, at its own page: here it is only taken away.
        if (on) return refusal(400, "a second factor is enrolled by its own administrator, at its own page", "second_factor");
        dropFactor = true;
    }
    const std::string folder = dataDir();
    ApiInstallation installation(request.caller);
    // The version is held to the first edit; the others follow it at once.
    std::optional<int> version = change.version;
    const AdminOutcome outcome = adminAttempt([&] {
        require(ConsoleAdmins::change(folder, name, change));
        // Take If-Match 7 with a role and a password: the role edit is held to 7, then version is
        // emptied and the password edit runs without one, as 7 is no longer current. With a
        // password alone, version keeps 7 and changePassword is held to it.
        if (change.role || change.permissions || change.enabled) {
            version.reset();
            // Permissions without a role mean the custom role, so the fallback names the role that
            // was set.
            if (change.role || change.permissions)
                installation.tell("console administrator " + name + " has the role " +
                                  change.role.value_or(RoleRights::CUSTOM));
            if (change.enabled)
                installation.tell("console administrator " + name + (*change.enabled ? " enabled" : " disabled"));
        }
        if (!password.empty()) {
            require(ConsoleAdmins::changePassword(folder, name, [&password] { return password; }, version));
            installation.tell("console administrator " + name + " has a new password");
            version.reset();
        }
        // Still held to the caller's version if neither the role, permissions and enabled step nor
        // the password step made an edit. No reset is needed after it, as it is the last step.
        if (dropFactor) {
            require(ConsoleAdmins::dropTotp(folder, name, version));
            installation.tell("console administrator " + name + " logs in with a password alone");
        }
    });
    // Recorded before the outcome is looked at: if the role was changed and the password then
    // refused, the role's line has already been told and must not be lost.
    installation.record();
    // The current state is passed as a function, so the list is read again only if
    // ApiVersions::refusal calls it.
    if (!outcome.done()) return ApiVersions::refusal(*outcome.refusal, [&] { return adminAnswer(name, 200); });
    return installation.answer(adminAnswer(name, 200));
}

ApiResponse removeAdmin(const ApiRequest& request)
{
    std::optional<int> version;
    ApiResponse answer;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    const std::string name = request.parameters.at(0);
    // A single edit, so its outcome is used directly, without adminAttempt or require.
    const AdminOutcome outcome = ConsoleAdmins::remove(dataDir(), name, version);
    if (!outcome.done()) return ApiVersions::refusal(*outcome.refusal, [&] { return adminAnswer(name, 200); });
    ApiInstallation installation(request.caller);
    installation.tell("console administrator " + name + " removed");
    installation.record();
    // adminAnswer would give 404 for a name just removed, so the answer holds the name alone.
    return installation.answer(ApiResponse::json(200, {{"removed", name}}));
}

}  // namespace

// The handlers capture nothing and read the folder and the list at each request, so no state is
// kept between calls. The {} in a path arrives as parameters.at(0).
void addAdminRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/admins", [](const ApiRequest&) {
                    std::vector<ConsoleAdmins::Admin> admins;
                    const AdminOutcome listed = ConsoleAdmins::list(dataDir(), admins);
                    if (!listed.done()) return refusal(*listed.refusal);
                    nlohmann::json list = nlohmann::json::array();
                    for (const ConsoleAdmins::Admin& admin : admins) list.push_back(adminJson(admin));
                    return ApiResponse::json(200, {{"admins", list}, {"roles", RoleRights::roles()},
                                                   {"all_permissions", RoleRights::permissions()}});
                }});
    routes.add({"GET", "/admins/{}", [](const ApiRequest& request) { return adminAnswer(request.parameters.at(0), 200); }});
    routes.add({"POST", "/admins", addAdmin});
    routes.add({"PATCH", "/admins/{}", changeAdmin});
    routes.add({"DELETE", "/admins/{}", removeAdmin});
}
