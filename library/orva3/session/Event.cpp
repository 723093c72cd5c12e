/*
 * Turns an Event into text for use outside the process: one JSON object, or a map of environment
 * variables. Both forms start from jsonOf, so a field added there appears in both, with its
 * variable name derived from its JSON key. Kind names come from one table searched in either
 * direction, result names from a switch.
 */
#include "orva3/session/Event.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace orva3::session {

namespace {

// A kind added to EventKind needs a row here and a higher count; without the row kindName gives ""
// for it and kindOfName returns false for its name.
constexpr std::array<std::pair<EventKind, const char*>, 11> KIND_NAMES = {{
    {EventKind::LOGIN, "login"},
    {EventKind::LOGIN_FAILED, "login-failed"},
    {EventKind::LOGOUT, "logout"},
    {EventKind::UPLOAD, "upload"},
    {EventKind::DOWNLOAD, "download"},
    {EventKind::DELETE, "delete"},
    {EventKind::RENAME, "rename"},
    {EventKind::MKDIR, "mkdir"},
    {EventKind::RMDIR, "rmdir"},
    {EventKind::REFUSED, "refused"},
    {EventKind::BAN, "ban"},
}};

// UTC, ISO 8601 to the second.
std::string isoTime(std::time_t when)
{
    std::tm parts{};
    // gmtime_r fills this call's own struct; gmtime would share one static result between threads
    // that emit at once.
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

nlohmann::json jsonOf(const Event& event)
{
    nlohmann::json json;
    json["event"] = kindName(event.kind);
    json["result"] = resultName(event.result);
    json["time"] = isoTime(event.time);
    json["node"] = event.node;
    json["protocol"] = event.protocol;
    json["listener"] = event.listener;
    json["session"] = event.session;
    json["account"] = event.account;
    json["user"] = event.user;
    json["address"] = event.address;
    json["port"] = event.port;
    json["request"] = event.request;
    json["path"] = event.path;
    json["target"] = event.target;
    json["disk_path"] = event.diskPath;
    json["bytes"] = event.bytes;
    json["milliseconds"] = event.milliseconds;
    json["binary"] = event.binary;
    json["reason"] = event.reason;
    return json;
}

}  // namespace

const char* kindName(EventKind kind)
{
    for (const auto& [each, name] : KIND_NAMES)
        if (each == kind) return name;
    return "";
}

bool kindOfName(const std::string& name, EventKind& kind)
{
    for (const auto& [each, known] : KIND_NAMES) {
        if (name == known) {
            kind = each;
            return true;
        }
    }
    return false;
}

const char* resultName(EventResult result)
{
    switch (result) {
    case EventResult::OK: return "ok";
    case EventResult::FAILED: return "failed";
    case EventResult::REFUSED: return "refused";
    }
    return "";
}

std::string toJson(const Event& event)
{
    // The -1 keeps the object on one line. The replace handler matters because the default one
    // throws on a byte that is not UTF-8, which a file name can hold.
    return jsonOf(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::map<std::string, std::string> toEnvironment(const Event& event)
{
    std::map<std::string, std::string> variables;
    // Kept in a variable because items() only refers to the object; a temporary would be gone
    // before the loop ran.
    const nlohmann::json json = jsonOf(event);
    for (const auto& [key, value] : json.items()) {
        std::string name = "ORVA_";
        // Only a to z are shifted, whatever the locale, and the underscore passes through:
        // "disk_path" becomes ORVA_DISK_PATH.
        for (char c : key) name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // A string is taken raw, since dump would put quotes round it and escape it. Numbers and
        // booleans are dumped, as 42 or true.
        if (value.is_string()) {
            variables[name] = value.get<std::string>();
        } else {
            variables[name] = value.dump();
        }
    }
    return variables;
}

}  // namespace orva3::session
