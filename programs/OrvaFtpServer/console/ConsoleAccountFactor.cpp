/*
 * Makes a TOTP key for the account the request's JSON body names and answers with the key, its
 * otpauth address and that address as a QR code. Nothing is kept here between requests, so asking
 * twice gives two unrelated keys.
 */
#include "ConsoleAccountFactor.h"

#include <nlohmann/json.hpp>

#include "../administration/ConsoleAdmins.h"
#include "../records/TotpKey.h"
#include "../qrcode/QrCode.h"

namespace ConsoleAccountFactor {

ApiResponse newKey(const ApiRequest& request)
{
    if (request.method != "POST") return ApiResponse::error(405, "a key is made with POST");
    // An empty body reads as {} and unparsable text as a discarded value, not an exception; both
    // end in the 400 below.
    const nlohmann::json body = nlohmann::json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() ||
        body["name"].get<std::string>().empty())
        return ApiResponse::error(400, "the body names the account: {\"name\": NAME}");
    const std::string key = TotpKey::make();
    if (key.empty()) return ApiResponse::error(500, "no random bytes for a key");
    // The name as typed (UTF-8), as the app lists it.
    const std::string address = TotpKey::address(body["name"].get<std::string>(), key, ConsoleAdmins::ISSUER);
    return ApiResponse::json(200, {{"secret", key}, {"address", address}, {"qr", QrCode::modules(address)}});
}

}  // namespace ConsoleAccountFactor
