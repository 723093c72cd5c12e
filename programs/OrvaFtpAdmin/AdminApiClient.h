#pragma once
// orva-ftpd-admin's side of the running server's admin API: one HTTP
// request (libcurl) on the UNIX socket dat/orva-ftpd-api.sock of the data
// folder, its JSON answer parsed (nlohmann-json). A server that does not
// answer is a failure (exit status 1) that says so.
#include <string>

#include <nlohmann/json.hpp>

class AdminTree;

struct AdminApiAnswer {
    long status = 0;
    nlohmann::json body;
};

// method "GET", "DELETE", "POST", "PATCH", "PUT"; target the path with its
// query, already escaped; body the request's JSON (null: none). Refuses
// (status 1) when no server answers or the answer is no JSON.
AdminApiAnswer askServer(AdminTree& tree, const std::string& method, const std::string& target,
                         const nlohmann::json& body = nullptr);
// The same, where no running server is an answer too: false when nothing
// listens on the socket (other failures are refused as above). ifMatch:
// the If-Match header's value (the version the edit was given), "" none.
bool askRunningServer(AdminTree& tree, const std::string& method, const std::string& target, AdminApiAnswer& answer,
                      const nlohmann::json& body = nullptr, const std::string& ifMatch = {});
// The admin API's socket of the tree's data folder, in its Linux form.
std::string apiSocket(AdminTree& tree);
// A query value (or a path segment) escaped for a URL.
std::string escapeQueryValue(const std::string& value);
