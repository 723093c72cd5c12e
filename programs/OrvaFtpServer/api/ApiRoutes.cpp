/*
 * Keeps the rows in the order they were added and finds a request's row by a linear scan,
 * comparing pattern and path segment by segment.
 */
#include "ApiRoutes.h"

namespace {

// Empty parts are kept: "/rules/7" gives "", "rules", "7", and "/rules/" gives "", "rules", "", so
// a trailing slash makes a different path.
std::vector<std::string> segments(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The bound includes size() so that a path ending in a slash still yields its last, empty
    // part.
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

}  // namespace

void ApiRoutes::add(ApiRoute route)
{
    table.push_back(std::move(route));
}

const std::vector<ApiRoute>& ApiRoutes::rows() const
{
    return table;
}

bool ApiRoutes::matches(const std::string& pattern, const std::string& path, std::vector<std::string>& parameters)
{
    const std::vector<std::string> wanted = segments(pattern);
    const std::vector<std::string> given = segments(path);
    if (wanted.size() != given.size()) return false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == "{}") {
            // A placeholder needs some text: "/rules/" does not match "/rules/{}".
            if (given[i].empty()) return false;
            found.push_back(given[i]);
        } else if (wanted[i] != given[i]) {
            return false;
        }
    }
    // Handed over only on a full match; a failed one leaves the caller's vector untouched.
    parameters = std::move(found);
    return true;
}

ApiResponse ApiRoutes::dispatch(ApiRequest& request) const
{
    std::string allowed;
    for (const ApiRoute& route : table) {
        std::vector<std::string> parameters;
        if (!matches(route.pattern, request.path, parameters)) continue;
        if (route.method == request.method) {
            request.parameters = std::move(parameters);
            return route.handler(request);
        }
        // The path is known but not under this method, so the scan goes on: a later row may still
        // answer, and otherwise the methods gathered here become the Allow header.
        if (allowed.find(route.method) == std::string::npos) allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    if (allowed.empty()) return ApiResponse::error(404, "no such resource: " + request.path);
    ApiResponse refused = ApiResponse::error(405, "method " + request.method + " not allowed on " + request.path);
    refused.headers.emplace_back("Allow", allowed);
    return refused;
}
