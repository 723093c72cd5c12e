// GET /rules, GET /rules/{id}, POST /rules, PATCH /rules/{id} and DELETE /rules/{id}: the
// failure rules in their order (the first that holds answers) and the rule
// operations of the administration library (RuleOperations.h). A rule's
// JSON: id, position, name, kind, enabled, code (null: no reply), message,
// user, address, method, option, version; an edit gives the members it
// changes ("no_reply": true in place of a code, "position" moves it). A
// rule's answer (GET /rules/{id} too) carries its version as the ETag; a
// change or a remove takes If-Match (ApiVersions.h).
#include <algorithm>

#include "../administration/RuleOperations.h"
#include "../services/ProgramGlobals.h"
#include "../records/DataLock.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::notA;
using ApiEditing::refusal;

namespace {

// The members that set a field of the rule as the command line's option of
// the same name does.
const char* const FIELD_MEMBERS[] = {"code", "message", "user", "address", "method", "option"};

nlohmann::json ruleJson(const DataFailure& rule, int position)
{
    const bool replies = rule.getResponseType() == DataFailure::RESPONSE_REPLY;
    return {{"id", rule.getId()},
            {"position", position},
            {"name", apiText(rule.getName())},
            {"kind", RuleOperations::kindName(rule.getRequestType())},
            {"enabled", rule.isEnable()},
            {"code", replies ? nlohmann::json(rule.getCode()) : nlohmann::json(nullptr)},
            {"message", apiText(rule.getMessage())},
            {"user", apiText(rule.getCondUserName())},
            {"address", apiText(rule.getCondIpAddress())},
            {"method", apiText(rule.getMethod())},
            {"option", apiText(rule.getOption())},
            {"version", rule.getVersion()}};
}

std::vector<DataFailure> runningRules()
{
    DataLock::Guard guard(DataLock::get());
    const auto list = dataFailureList.getList();
    return std::vector<DataFailure>(list.begin(), list.end());
}

ApiResponse listRules()
{
    nlohmann::json rules = nlohmann::json::array();
    int position = 0;
    for (const DataFailure& rule : runningRules()) rules.push_back(ruleJson(rule, ++position));
    return ApiResponse::json(200, {{"rules", rules}});
}

ApiResponse ruleAnswer(int id, int status)
{
    int position = 0;
    for (const DataFailure& rule : runningRules()) {
        ++position;
        if (rule.getId() == id)
            return ApiVersions::tagged(ApiResponse::json(status, ruleJson(rule, position)), rule.getVersion());
    }
    return ApiResponse::error(404, "no rule " + std::to_string(id));
}

// A refusal; a stale version's with the rule as it is (its id read: the
// operation took it).
ApiResponse staleOr(const AdminError& error, const ApiRequest& request)
{
    return ApiVersions::refusal(error, [&] { return ruleAnswer(std::stoi(request.parameters.at(0)), 200); });
}

// One rule with its version as the ETag, for a writer about to change it.
ApiResponse showRule(const ApiRequest& request)
{
    const std::string& word = request.parameters.at(0);
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        return ApiResponse::error(404, "no rule " + word);
    return ruleAnswer(std::stoi(word), 200);
}

// The body's members as an edit.
bool editOf(const nlohmann::json& body, RuleEdit& edit, ApiResponse& answer)
{
    for (const auto& [member, value] : body.items()) {
        std::string word;
        bool on = false;
        if (member == "name" || member == "kind") {
            if (!value.is_string()) return answer = notA(member, "a text"), false;
            (member == "name" ? edit.name : edit.kind) = value.get<std::string>();
        } else if (member == "enabled") {
            if (!ApiEditing::switchOf(value, on)) return answer = notA(member, "true or false"), false;
            edit.enabled = on;
        } else if (member == "no_reply") {
            if (!ApiEditing::switchOf(value, on)) return answer = notA(member, "true or false"), false;
            edit.noReply = on;
        } else if (member == "code" && value.is_null()) {
            edit.noReply = true;
        } else if (member == "position") {
            // A word is held to the rules' positions as the command line's is.
            if (!value.is_number_integer() && !value.is_string()) return answer = notA(member, "a whole number"), false;
            ApiEditing::wordOf(value, word);
            edit.position = word;
        } else if (std::find(std::begin(FIELD_MEMBERS), std::end(FIELD_MEMBERS), member) != std::end(FIELD_MEMBERS)) {
            if (value.is_array() || !ApiEditing::wordOf(value, word)) return answer = notA(member, "a text"), false;
            edit.give(member, word);
        } else if (member != "id" && member != "version") {
            return answer = refusal(400, "no rule field " + member, member), false;
        }
    }
    return true;
}

ApiResponse addRule(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    RuleEdit edit;
    if (!editOf(body, edit, answer)) return answer;
    ApiInstallation installation(request.caller);
    int id = 0;
    const AdminOutcome outcome = RuleOperations::add(installation, edit, id);
    if (!outcome.done()) return refusal(*outcome.refusal);
    return installation.answer(ruleAnswer(id, 201));
}

ApiResponse changeRule(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    RuleEdit edit;
    if (!editOf(body, edit, answer)) return answer;
    if (!ApiVersions::expected(request, edit.version, answer)) return answer;
    ApiInstallation installation(request.caller);
    // A rule switched on or off alone is said so, as the command line's rule
    // enable and disable say it.
    const bool switchedOnly = edit.enabled && !edit.name && !edit.kind && !edit.noReply && !edit.position &&
                              edit.options.empty();
    const AdminOutcome outcome = switchedOnly
                                     ? RuleOperations::setEnabled(installation, request.parameters.at(0),
                                                                  *edit.enabled, edit.version)
                                     : RuleOperations::change(installation, request.parameters.at(0), edit);
    if (!outcome.done()) return staleOr(*outcome.refusal, request);
    return installation.answer(ruleAnswer(std::stoi(request.parameters.at(0)), 200));
}

ApiResponse removeRule(const ApiRequest& request)
{
    std::optional<int> version;
    ApiResponse answer;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = RuleOperations::remove(installation, request.parameters.at(0), version);
    if (!outcome.done()) return staleOr(*outcome.refusal, request);
    return installation.answer(ApiResponse::json(200, {{"removed", std::stoi(request.parameters.at(0))}}));
}

}  // namespace

void addRuleRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/rules", [](const ApiRequest&) { return listRules(); }});
    routes.add({"GET", "/rules/{}", showRule});
    routes.add({"POST", "/rules", addRule});
    routes.add({"PATCH", "/rules/{}", changeRule});
    routes.add({"DELETE", "/rules/{}", removeRule});
}
