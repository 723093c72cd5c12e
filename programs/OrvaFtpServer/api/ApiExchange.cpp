/*
 * Builds the answers that routes return. json() keeps the default content type, while text() takes
 * its own; both leave reason empty.
 */
#include "ApiExchange.h"

ApiResponse ApiResponse::json(int status, const nlohmann::json& value)
{
    ApiResponse response;
    response.status = status;
    // Invalid UTF-8 in a value is replaced, never a reason to fail the answer.
    response.body = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return response;
}

ApiResponse ApiResponse::error(int status, const std::string& reason)
{
    ApiResponse response = json(status, nlohmann::json {{"error", reason}});
    // The same text goes into the body for the caller and into reason for the record.
    response.reason = reason;
    return response;
}

ApiResponse ApiResponse::text(int status, const std::string& contentType, std::string body)
{
    ApiResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = std::move(body);
    return response;
}
