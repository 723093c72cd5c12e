// GET /hooks, POST /hooks, DELETE /hooks/{id} and POST /hooks/{id}/test:
// the hooks of the data folder's hooks file and the hook operations of the
// administration library (HookOperations.h). A hook's JSON has its rows'
// members (HookFields.h): id, events, account, path, command, url, pre,
// timeout, onTimeout, retries, insecure, secretFile; an added one gives
// those it sets ("events" a text of names separated by commas or a list).
// A test answers what came of the hook's action, done or not, with 200.
// GET /hooks/status: what became of the deliveries (HookOperations::status).
// POST /hooks/replay: the dead letters a filter takes (HookReplay.h) sent
// again by this server's runner, its journal's and the site's; answers
// {"replayed":N,"deliveries":[{"hook","event_id","event","path"}],"told":[...]}.
// GET /hooks/{id} answers one hook with its version as the ETag; a remove
// takes If-Match (ApiVersions.h).
#include "../administration/HookOperations.h"
#include "../hooks/HookFields.h"
#include "../hooks/HookRunner.h"
#include "../store/StoreError.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::notA;
using ApiEditing::refusal;

namespace {

ApiResponse listHooks(const ApiRequest& request)
{
    ApiInstallation installation(request.caller);
    std::vector<SettingsRecord> hooks;
    const AdminOutcome outcome = HookOperations::list(installation, hooks);
    if (!outcome.done()) return refusal(*outcome.refusal);
    nlohmann::json all = nlohmann::json::array();
    for (const SettingsRecord& hook : hooks) all.push_back(HookOperations::toJson(hook));
    // A hand edit the file's reader left out is said beside the hooks.
    return ApiResponse::json(200, {{"hooks", all}, {"left_out", installation.warnings()}});
}

ApiResponse hookAnswer(AdminInstallation& installation, const std::string& id)
{
    SettingsRecord hook(HookFields::table());
    const AdminOutcome outcome = HookOperations::find(installation, id, hook);
    if (!outcome.done()) return refusal(*outcome.refusal);
    return ApiVersions::tagged(ApiResponse::json(200, HookOperations::toJson(hook)),
                               static_cast<int>(hook.getNumber(HookFields::VERSION)));
}

ApiResponse showHook(const ApiRequest& request)
{
    ApiInstallation installation(request.caller);
    return hookAnswer(installation, request.parameters.at(0));
}

ApiResponse hookStatus(const ApiRequest& request)
{
    ApiInstallation installation(request.caller);
    nlohmann::json status;
    const AdminOutcome outcome = HookOperations::status(installation, status);
    if (!outcome.done()) return refusal(*outcome.refusal);
    return ApiResponse::json(200, status);
}

ApiResponse addHook(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    HookEdit edit;
    for (const auto& [member, value] : body.items()) {
        std::string word;
        if (member == "id" || member == "version") continue;
        if (!ApiEditing::wordOf(value, word)) return notA(member, "a text, a number, true or false, or a list");
        edit.give(member, word);
    }
    ApiInstallation installation(request.caller);
    long long id = 0;
    const AdminOutcome outcome = HookOperations::add(installation, edit, id);
    if (!outcome.done()) return refusal(*outcome.refusal);
    std::vector<SettingsRecord> hooks;
    HookOperations::list(installation, hooks);
    for (const SettingsRecord& hook : hooks)
        if (hook.getNumber(HookFields::ID) == id)
            return installation.answer(ApiResponse::json(201, HookOperations::toJson(hook)));
    return installation.answer(ApiResponse::json(201, {{"id", id}}));
}

ApiResponse removeHook(const ApiRequest& request)
{
    std::optional<int> version;
    ApiResponse answer;
    if (!ApiVersions::expected(request, version, answer)) return answer;
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = HookOperations::remove(installation, request.parameters.at(0), version);
    if (!outcome.done())
        return ApiVersions::refusal(*outcome.refusal,
                                    [&] {
                                        // The hook as it is, read afresh after the refused edit.
                                        ApiInstallation reader(request.caller);
                                        return hookAnswer(reader, request.parameters.at(0));
                                    });
    return installation.answer(ApiResponse::json(200, {{"removed", std::stoll(request.parameters.at(0))}}));
}

const char* resultName(HookAction::Result result)
{
    switch (result) {
    case HookAction::Result::OK:
        return "ok";
    case HookAction::Result::TIMED_OUT:
        return "timed out";
    default:
        return "failed";
    }
}

ApiResponse testHook(const ApiRequest& request)
{
    // The made-up event's members are optional: no body is the hook's own.
    nlohmann::json body = nlohmann::json::object();
    ApiResponse answer;
    if (!request.body.empty() && !ApiEditing::bodyObject(request, body, answer)) return answer;
    HookTrial trial;
    for (const auto& [member, value] : body.items()) {
        std::optional<std::string>* given = member == "event"     ? &trial.event
                                            : member == "account" ? &trial.account
                                            : member == "path"    ? &trial.path
                                                                  : nullptr;
        if (given == nullptr) return refusal(400, "no test field " + member, member);
        if (!value.is_string()) return notA(member, "a text");
        *given = value.get<std::string>();
    }
    ApiInstallation installation(request.caller);
    HookAction::Outcome outcome;
    const AdminOutcome done = HookOperations::test(installation, request.parameters.at(0), trial, outcome);
    if (!done.done()) return refusal(*done.refusal);
    return ApiResponse::json(200, {{"id", std::stoll(request.parameters.at(0))},
                                   {"result", resultName(outcome.result)},
                                   {"detail", outcome.detail},
                                   {"output", outcome.output}});
}

ApiResponse replayHooks(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    HookReplayFilter filter;
    std::string why;
    std::string member;
    if (!HookReplay::filterOf(body, filter, why, member)) return refusal(400, why, member);
    std::vector<HookDelivery> replayed;
    try {
        replayed = HookRunner::global().replay(filter);
    } catch (const StoreError& error) {
        return refusal(503, std::string("the store cannot be reached: ") + error.what(), "");
    }
    nlohmann::json deliveries = nlohmann::json::array();
    nlohmann::json told = nlohmann::json::array();
    for (const HookDelivery& delivery : replayed) {
        const std::string id = delivery.event.value("event_id", std::string());
        deliveries.push_back({{"hook", delivery.hook},
                              {"event_id", id},
                              {"event", delivery.event.value("event", std::string())},
                              {"path", delivery.event.value("path", std::string())}});
        told.push_back("hook " + std::to_string(delivery.hook) + ": event " + id + " replayed");
    }
    told.push_back(std::to_string(replayed.size()) + (replayed.size() == 1 ? " dead letter" : " dead letters") +
                   " replayed");
    return ApiResponse::json(200, {{"replayed", replayed.size()}, {"deliveries", deliveries}, {"told", told}});
}

}  // namespace

void addHookRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/hooks", listHooks});
    routes.add({"GET", "/hooks/status", hookStatus});
    routes.add({"POST", "/hooks/replay", replayHooks});
    routes.add({"GET", "/hooks/{}", showHook});
    routes.add({"POST", "/hooks", addHook});
    routes.add({"DELETE", "/hooks/{}", removeHook});
    routes.add({"POST", "/hooks/{}/test", testHook});
}
