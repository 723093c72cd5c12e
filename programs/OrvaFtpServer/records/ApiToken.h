#pragma once
// The admin API's bearer token: made by orva-ftpd-admin (random bytes from
// OpenSSL), shown once, and kept only as its SHA-256 (network.xml's
// apiTokenHash); the server compares the SHA-256 of what a request
// presents with it in constant time. A token is 256 random bits, so a
// plain digest is enough: nothing short of the token itself matches.
#include <string>

namespace ApiToken {

// 64 hexadecimal digits of fresh random bytes; empty when the random source
// failed.
std::string make();
// SHA-256 of the text in lower-case hexadecimal.
std::string hash(const std::string& token);
// Whether the presented token's hash is the stored one (never for an empty
// stored hash).
bool matches(const std::string& presented, const std::string& storedHash);

}  // namespace ApiToken
