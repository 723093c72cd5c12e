// GET /settings and PATCH /settings: every setting an administrator sets,
// as its row says it (key, value, default, bounds, unit, choices, when a
// change takes effect, whether it is the site's or this machine's, what it
// is), and a change of several at once ({"control-timeout": 90, "tls":
// true}) through the settings operations of the administration library
// (SettingsOperations.h): each value held to its row, then the rules
// between settings; a refusal names its key. The values are the server's
// running settings; a change is theirs and their files' at once.
//
// A change may say what its editor read ("expected": {"key": value}, of
// any settings): each setting is its own record, and a change is refused
// (412, nothing changed) when a setting it read was set by another since;
// "current" then holds those settings as they now are. A change without
// it is taken as before.
#include <algorithm>

#include "../administration/AdminWords.h"
#include "../administration/SettingsOperations.h"
#include "ApiEditing.h"
#include "ApiInstallation.h"
#include "ApiRouteTable.h"
#include "ApiVersions.h"

using ApiEditing::refusal;

namespace {

// The member of a change that holds what its editor read; no setting's key.
const char* const EXPECTED = "expected";

// A value as JSON's own: switches as booleans, numbers as numbers, paths
// in their Linux form, the rest as UTF-8 text.
nlohmann::json valueJson(const SettingRow& row, const SettingValue& value)
{
    if (row.type == SettingType::SWITCH) return value.number != 0;
    if (row.type == SettingType::NUMBER) return value.number;
    return AdminWords::showValue(row, value);
}

nlohmann::json settingJson(const SettingsOperations::Setting& setting)
{
    const SettingRow& row = setting.row();
    nlohmann::json value = {
        {"key", row.adminKey},
        {"value", valueJson(row, setting.value)},
        {"default", valueJson(row, SettingRows::defaultValue(row))},
        {"shown_default", SettingRows::shownDefault(row)},
        {"type", SettingRows::typeName(row.type)},
        {"range", SettingRows::range(row)},
        {"effect", SettingRows::effectText(row.effect)},
        {"restart", row.effect == SettingEffect::NEXT_START},
        {"group", row.group == SettingGroup::SITE ? "site" : "machine"},
        {"description", row.description},
        {"file", std::string(setting.file->path).substr(std::string(setting.file->path).rfind('\\') + 1)},
    };
    if (row.type == SettingType::NUMBER) {
        value["minimum"] = row.minimum;
        value["maximum"] = row.maximum;
        value["unit"] = row.unit;
    }
    if (row.type == SettingType::CHOICE) {
        nlohmann::json choices = nlohmann::json::array();
        const std::string listed = row.choices;
        for (std::size_t at = 0; at <= listed.size();) {
            const std::size_t bar = std::min(listed.find('|', at), listed.size());
            choices.push_back(listed.substr(at, bar - at));
            at = bar + 1;
        }
        value["choices"] = choices;
    }
    return value;
}

ApiResponse listSettings(const ApiRequest& request)
{
    ApiInstallation installation(request.caller);
    std::vector<SettingsOperations::Setting> settings;
    const AdminOutcome outcome = SettingsOperations::read(installation, settings);
    if (!outcome.done()) return refusal(*outcome.refusal);
    nlohmann::json rows = nlohmann::json::array();
    for (const SettingsOperations::Setting& setting : settings) rows.push_back(settingJson(setting));
    return ApiResponse::json(200, {{"settings", rows}});
}

// The member "expected" of a change: its words by key, as the values.
bool expectedOf(const nlohmann::json& body, SettingsOperations::Pairs& expected, ApiResponse& answer)
{
    if (!body.contains(EXPECTED)) return true;
    const nlohmann::json& read = body[EXPECTED];
    if (!read.is_object()) {
        answer = refusal(400, "expected is an object of the values read by key: {\"control-timeout\": 90}", EXPECTED);
        return false;
    }
    for (const auto& [key, value] : read.items()) {
        std::string word;
        if (!ApiEditing::wordOf(value, word)) {
            answer = ApiEditing::notA(key, "a text, a number, a switch or a list");
            return false;
        }
        expected.emplace_back(key, word);
    }
    return true;
}

// A change refused because a setting it read was set since: current holds
// each such setting as GET answers it.
ApiResponse staleAnswer(const ApiRequest& request, const AdminError& error, const SettingsOperations::Pairs& expected)
{
    return ApiVersions::refusal(error, [&] {
        ApiInstallation installation(request.caller);
        std::vector<SettingsOperations::Setting> changed;
        const AdminOutcome outcome = SettingsOperations::changedSince(installation, expected, changed);
        if (!outcome.done()) return refusal(*outcome.refusal);
        nlohmann::json current = nlohmann::json::object();
        for (const SettingsOperations::Setting& setting : changed)
            current[setting.row().adminKey != nullptr ? setting.row().adminKey : ""] = settingJson(setting);
        return ApiResponse::json(200, current);
    });
}

ApiResponse changeSettings(const ApiRequest& request)
{
    nlohmann::json body;
    ApiResponse answer;
    if (!ApiEditing::bodyObject(request, body, answer)) return answer;
    SettingsOperations::Pairs expected;
    if (!expectedOf(body, expected, answer)) return answer;
    body.erase(EXPECTED);
    if (body.empty()) return refusal(400, "the body names no setting", "");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, value] : body.items()) {
        std::string word;
        if (!ApiEditing::wordOf(value, word)) return ApiEditing::notA(key, "a text, a number, a switch or a list");
        pairs.emplace_back(key, word);
    }
    ApiInstallation installation(request.caller);
    const AdminOutcome outcome = SettingsOperations::set(installation, pairs, expected);
    if (!outcome.done()) {
        if (outcome.refusal->kind == AdminRefusal::STALE) return staleAnswer(request, *outcome.refusal, expected);
        return refusal(*outcome.refusal);
    }
    ApiResponse listed = listSettings(request);
    if (listed.status != 200) return listed;
    nlohmann::json shown = nlohmann::json::parse(listed.body);
    shown["changed"] = SettingsOperations::CHANGED;
    return installation.answer(ApiResponse::json(200, shown));
}

}  // namespace

void addSettingRoutes(ApiRoutes& routes, ApiContext&)
{
    routes.add({"GET", "/settings", listSettings});
    routes.add({"PATCH", "/settings", changeSettings});
}
