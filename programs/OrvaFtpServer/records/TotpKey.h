#pragma once
// A second factor's key (TOTP, RFC 6238, through liboath): six digits, a
// step of 30 seconds, HMAC-SHA1, the key held as its base32 (RFC 4648)
// text. The web console's administrators and the accounts take the same
// codes from the same authenticator apps.
//
// Threads: any; nothing is shared.
#include <ctime>
#include <string>

namespace TotpKey {

constexpr unsigned TIME_STEP = 30;
constexpr unsigned DIGITS = 6;
// The issuer an authenticator app lists the server's keys under (the
// console's administrators' and the accounts' alike).
inline constexpr const char* ISSUER = "ORVA-FTP";

// A new key of 160 bits (RFC 4226's advice) from the system's random
// source, in base32; "" when there were no random bytes.
std::string make();
// Whether the text is a key make() could have made: base32 that decodes.
bool isKey(const std::string& text);
// Whether the six-digit code is the key's at now, one step either side;
// step: the step it matched.
bool matches(const std::string& secret, const std::string& code, std::time_t now, long long& step);
// The otpauth:// address an authenticator app takes the key from. name and
// issuer are printable ASCII (letters, digits, ".-_@"); others are escaped.
std::string address(const std::string& name, const std::string& secret, const std::string& issuer);

}  // namespace TotpKey
