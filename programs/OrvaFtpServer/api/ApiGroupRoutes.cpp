// GET /groups, GET /groups/{name}, POST /groups, PATCH /groups/{name} and
// DELETE /groups/{name}: the account groups (AccountGroups.h) through the
// group operations of the administration library (GroupOperations.h), as
// orva-ftpd-admin's group commands make them. A group is answered with its
// name, the accounts that name it ("members", in the accounts' order) and
// its policy fields by the members an account's JSON gives them ("dir" its
// home pattern, "deny", "folder_rules", "quota_bytes"...); an edit takes
// those members and "name" (an add's name, a change's new name). A refusal
// names its member. The running server's sessions meet an edit at their
// next login; those it no longer lets go on end as at a reload. A group's
// version is its ETag and "version"; a change or a remove takes If-Match
// (ApiVersions.h).
#include <algorithm>

#include "../administration/AccountOptions.h"
#include "../administration/GroupOperations.h"
#include "../records/AccountGroups.h"
#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"
#include "ApiAccountAnswer.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::notA;
using ApiEditing::refusal;

namespace {

// The groups and the accounts, copied under the records' lock.
struct Groups {
    std::vector<DataAccount> list;
    std::vector<DataAccount> accounts;
};

Groups readGroups()
{
    Groups copy;
    DataLock::Guard guard(DataLock::get());
    copy.list = dataGroupList.getList();
    copy.accounts = dataAccountList.getList();
    return copy;
}

bool isPolicy(const SettingRow* row)
{
    if (row == nullptr) return false;
    const auto elements = AccountGroups::policyElements();
    return std::any_of(elements.begin(), elements.end(),
                       [row](const char* element) { return std::string(element) == row->element; });
}

nlohmann::json groupJson(const DataAccount& group, const std::vector<DataAccount>& accounts)
{
    nlohmann::json members = nlohmann::json::array();
    for (const DataAccount& account : accounts) {
        const std::vector<std::string> names = AccountGroups::namesOf(account);
        if (std::find(names.begin(), names.end(), group.getName()) != names.end())
            members.push_back(apiText(account.getName()));
    }
    nlohmann::json value = {
        {"name", apiText(group.getName())}, {"members", members}, {"version", group.getVersion()}};
    for (const AccountShown::Field& field : AccountShown::fields(group))
        if (isPolicy(field.row)) value[accountFieldMember(field.key)] = accountFieldJson(group, field);
    return value;
}

ApiResponse groupAnswer(const std::string& utf8, int status)
{
    std::string name;
    const Groups groups = readGroups();
    if (apiRecordText(utf8, name))
        for (const DataAccount& group : groups.list)
            if (group.getName() == name)
                return ApiVersions::tagged(ApiResponse::json(status, groupJson(group, groups.accounts)),
                                           group.getVersion());
    return ApiResponse::error(404, "no group " + utf8);
}

// The body's members as an edit of a group: false with the answer when one
// is not taken.
bool editOf(const nlohmann::json& body, bool adding, AccountEdit& edit, ApiResponse& answer)
{
    for (const auto& [member, value] : body.items()) {
        if (member == "name") {
            if (!value.is_string()) return answer = notA(member, "a text"), false;
            if (adding)
                edit.name = value.get<std::string>();
            else
                edit.rename = value.get<std::string>();
        } else if (member == "folder_rules") {
            if (!ApiEditing::giveOption(member, nullptr, value, edit, answer)) return false;
        } else if (const AccountOption* option = AccountOptions::byMember(member)) {
            if (!GroupOperations::takes(option->key))
                return answer = refusal(400, "a group takes no " + member, member), false;
            if (!ApiEditing::giveOption(member, option, value, edit, answer)) return false;
        } else if (member != "members" && member != "version") {
            return answer = refusal(400, "no group field " + member, member), false;
        }
    }
    return true;
}

ApiResponse addGroup(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    AccountEdit edit;
    if (!editOf(body, true, edit, answer)) return answer;
    if (edit.name.empty()) return refusal(400, "the group name is empty", "name");
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = GroupOperations::add(installation, edit);
    if (!outcome.done()) return refusal(*outcome.refusal);
    installation.record();
    return installation.answer(groupAnswer(edit.name, 201));
}

ApiResponse changeGroup(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    AccountEdit edit;
    if (!editOf(body, false, edit, answer)) return answer;
    edit.name = request.parameters.at(0);
    if (!ApiVersions::expected(request, edit.version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = GroupOperations::change(installation, edit);
    if (!outcome.done()) return ApiVersions::refusal(*outcome.refusal, [&] { return groupAnswer(edit.name, 200); });
    installation.record();
    return installation.answer(groupAnswer(edit.rename.value_or(edit.name), 200));
}

// As the command line's group remove: the accounts that name the group
// keep its name and skip it, each one warned of.
ApiResponse removeGroup(const ApiRequest& request)
{
    std::optional<int> version;
    ApiResponse answer;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = GroupOperations::remove(installation, request.parameters.at(0), version);
    if (!outcome.done())
        return ApiVersions::refusal(*outcome.refusal, [&] { return groupAnswer(request.parameters.at(0), 200); });
    installation.record();
    return installation.answer(ApiResponse::json(200, {{"removed", request.parameters.at(0)}}));
}

}  // namespace

void addGroupRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/groups", [](const ApiRequest&) {
                    const Groups groups = readGroups();
                    nlohmann::json list = nlohmann::json::array();
                    for (const DataAccount& group : groups.list) list.push_back(groupJson(group, groups.accounts));
                    return ApiResponse::json(200, {{"groups", list}});
                }});
    routes.add({"GET", "/groups/{}", [](const ApiRequest& request) { return groupAnswer(request.parameters.at(0), 200); }});
    routes.add({"POST", "/groups", addGroup});
    routes.add({"PATCH", "/groups/{}", changeGroup});
    routes.add({"DELETE", "/groups/{}", removeGroup});
}
