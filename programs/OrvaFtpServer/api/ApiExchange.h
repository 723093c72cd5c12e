#pragma once
// One request of the admin API as its routes see it, and their answer.
// Texts are UTF-8 (JSON's own); the routes convert to and from the
// records' Shift_JIS where they touch them.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct AccountHolder;

struct ApiRequest {
    std::string method;  // "GET", "POST", "DELETE", ...
    std::string path;    // without the query
    std::map<std::string, std::string> query;
    std::string body;
    // Who asked, for the record: "uid=1000(alice) pid=4242" on the UNIX
    // socket, the address on TCP.
    std::string caller;
    // The parts of the path that the route's "{}" segments matched.
    std::vector<std::string> parameters;
    // The language the asker reads (Accept-Language): "ja", "en", or ""
    // when it names neither.
    std::string language;
    // The If-Match header as sent ("" when none): the version of the record
    // the writer read (ApiVersions.h).
    std::string ifMatch;
    // An account asking of itself (the web client's login, ApiHolder.h);
    // null for an administrator. Its routes serve only it.
    const AccountHolder* holder = nullptr;
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Extra header lines (name, value), as Allow for 405.
    std::vector<std::pair<std::string, std::string>> headers;
    // Why it was refused (status 400 and above), for the record.
    std::string reason;

    static ApiResponse json(int status, const nlohmann::json& value);
    // {"error": reason} with the status; reason is also what the record says.
    static ApiResponse error(int status, const std::string& reason);
    static ApiResponse text(int status, const std::string& contentType, std::string body);
};
