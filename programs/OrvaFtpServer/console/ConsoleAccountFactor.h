#pragma once
// An account's second factor at the console: a new key for the account
// named, with its otpauth:// address and QR code (as an administrator's
// own enrolment shows them), not stored. The page stores the key through
// the admin API (PATCH /accounts/NAME with totp_secret) once the
// administrator chose to, and drops it the same way.
#include "../api/ApiExchange.h"

namespace ConsoleAccountFactor {

// POST {"name": NAME}: {"secret", "address", "qr"}.
ApiResponse newKey(const ApiRequest& request);

}  // namespace ConsoleAccountFactor
