/*
 * Collects the lines an edit tells and warns of: answer() puts both lists into the JSON body,
 * while done() logs the told ones alone, each with the caller.
 */
#include "ApiInstallation.h"

#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

constexpr int MESSAGE_CHANGED = 2000130;

}  // namespace

ApiInstallation::ApiInstallation(std::string caller) : caller(std::move(caller)) {}

ApiInstallation::~ApiInstallation() = default;

void ApiInstallation::tell(const std::string& line)
{
    said.push_back(line);
}

void ApiInstallation::warn(const std::string& line)
{
    warned.push_back(line);
}

ApiResponse ApiInstallation::answer(ApiResponse done) const
{
    nlohmann::json body = nlohmann::json::parse(done.body, nullptr, false);
    // A body that is no JSON object has no room for the two members and is returned unchanged.
    if (body.is_discarded() || !body.is_object()) return done;
    body["told"] = said;
    body["warnings"] = warned;
    ApiResponse answered = ApiResponse::json(done.status, body);
    answered.headers = done.headers;
    return answered;
}

void ApiInstallation::done()
{
    // Recorded once the edit is in place (a store's commit may refuse).
    using orva3::convert::CodecShownText;
    // The index outlives the call: with two of three lines recorded, the next call logs only the
    // third. A line passed while the message is disabled counts as recorded too.
    for (; recorded < said.size(); ++recorded) {
        if (!orva3::log::Logger::isEnabled(MESSAGE_CHANGED)) continue;
        orva3::type::PairList values;
        values.add("CHANGE", CodecShownText::fromUtf8(said[recorded]));
        values.add("CALLER", CodecShownText::fromUtf8(caller));
        orva3::log::Logger::output(MESSAGE_CHANGED, values, "ApiInstallation", "afterEdit", __LINE__);
    }
}
