/*
 * Spells a record's version as an entity tag and reads such a tag back from a request. The
 * expected functions take the version out of If-Match, tagged puts one on an answer, and refusal
 * answers a failed edit, adding the record as it stands when the version was stale. etag and
 * versionOf have to agree on the spelling, or a tag handed out would be turned down when it comes
 * back.
 */
#include "ApiVersions.h"

#include "ApiEditing.h"

namespace ApiVersions {

namespace {

const char* const ETAG = "ETag";

// The version of one entity tag, weak or strong: "v7", W/"v7".
bool versionOf(std::string tag, long long& version)
{
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    // The shortest tag is "v7" with its quotes, four characters, and from it substr(2, 1) gives 7.
    if (tag.size() < 4 || tag.front() != '"' || tag.back() != '"' || tag[1] != 'v') return false;
    const std::string digits = tag.substr(2, tag.size() - 3);
    // Eighteen digits fit a long long, so std::stoll cannot overflow and throw.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    version = std::stoll(digits);
    return true;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string etag(long long version)
{
    return "\"v" + std::to_string(version) + "\"";
}

ApiResponse tagged(ApiResponse answer, long long version)
{
    answer.headers.emplace_back(ETAG, etag(version));
    return answer;
}

bool expected(const ApiRequest& request, std::optional<long long>& version, ApiResponse& answer)
{
    version.reset();
    const std::string tag = trimmed(request.ifMatch);
    if (tag.empty() || tag == "*") return true;
    long long found = 0;
    // One writer read one version: a list of tags is no version of one record.
    if (!versionOf(tag, found)) {
        answer = ApiEditing::refusal(400, "If-Match takes a version as GET answers it in its ETag (\"v7\")", "version");
        return false;
    }
    version = found;
    return true;
}

bool expected(const ApiRequest& request, std::optional<int>& version, ApiResponse& answer)
{
    std::optional<long long> wide;
    version.reset();
    if (!expected(request, wide, answer)) return false;
    if (!wide) return true;
    // Nine digits fit an int, so the cast below loses nothing.
    if (*wide > 999999999) {
        answer = ApiEditing::refusal(400, "If-Match takes a version as GET answers it in its ETag (\"v7\")", "version");
        return false;
    }
    version = static_cast<int>(*wide);
    return true;
}

ApiResponse refusal(const AdminError& error, const std::function<ApiResponse()>& now)
{
    if (error.kind != AdminRefusal::STALE) return ApiEditing::refusal(error);
    const ApiResponse current = now();
    ApiResponse answer = ApiEditing::refusal(error);
    // With exceptions off, a body that is no JSON comes back discarded and is replaced by an empty
    // object.
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    const nlohmann::json record = nlohmann::json::parse(current.body, nullptr, false);
    if (!body.is_object()) body = nlohmann::json::object();
    // A record removed since is current null.
    body["current"] = current.status < 300 && !record.is_discarded() ? record : nlohmann::json(nullptr);
    answer.body = body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Of the current answer's headers the ETag alone is carried over.
    for (const auto& header : current.headers)
        if (header.first == ETAG) answer.headers.push_back(header);
    return answer;
}

}  // namespace ApiVersions
