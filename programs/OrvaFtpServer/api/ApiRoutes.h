#pragma once
// The admin API's table of routes: a method and a path pattern per row,
// whose "{}" segments match one segment each (handed to the handler in
// ApiRequest::parameters). A request is answered by the first row whose
// pattern and method match; a path some row knows under other methods is
// 405 with Allow, any other path 404. Parts of the server add their rows
// (ApiRouteTable.cpp lists who does), so a new endpoint is a row and a
// handler.
//
// Threads: the rows are added before the API serves; dispatch only reads.
#include <functional>
#include <string>
#include <vector>

#include "ApiExchange.h"

using ApiHandler = std::function<ApiResponse(const ApiRequest&)>;

struct ApiRoute {
    std::string method;
    std::string pattern;  // "/sessions/{}"
    ApiHandler handler;
};

class ApiRoutes {
public:
    void add(ApiRoute route);
    // Answers the request through its row; fills request.parameters.
    ApiResponse dispatch(ApiRequest& request) const;
    const std::vector<ApiRoute>& rows() const;

    // Whether the path matches the pattern; the "{}" segments' texts in
    // parameters.
    static bool matches(const std::string& pattern, const std::string& path, std::vector<std::string>& parameters);

private:
    std::vector<ApiRoute> table;
};
