#pragma once
// What the admin API's routes work with besides the server's globals.
#include <functional>
#include <string>

#include "ApiExchange.h"
#include "SessionDirectory.h"

struct ApiContext {
    // "service", "window" or "headless" (ServerRunFile's modes).
    std::string mode;
    // When the API began to serve (GetTickCount64), for the uptime.
    unsigned long long started = 0;
    SessionDirectory* sessions = nullptr;
    // POST /reload: what the program does to reload (null: it cannot).
    std::function<ApiResponse()> reload;
    // Why an edit cannot be made now ("" or null: it can): a server on a
    // PostgreSQL store that cannot be reached changes nothing.
    std::function<std::string()> editRefusal;
};

// Shift_JIS from the records as UTF-8 for JSON (bytes without a form
// escaped as the log shows them), and back (false: no Shift_JIS form).
std::string apiText(const std::string& sjis);
bool apiRecordText(const std::string& utf8, std::string& sjis);
