#pragma once
// The account's own conditions of a login, beyond its password: where it
// may come from (address prefixes) and until when (its expiry date).
#include <ctime>
#include <string>

namespace AccountAdmission {

// The address (dotted IPv4 or IPv6 text) lies in one of the prefixes (the
// allowFrom list's items: an address, or an address and a length); an
// empty list allows every address. An IPv4 address matches IPv4 prefixes
// only, an IPv6 one IPv6 prefixes (an IPv4-mapped IPv6 address as IPv4).
bool isAllowedFrom(const std::string& address, const std::string& prefixes);
// The expiry date ("YYYY-MM-DD", the last day allowed; empty: never) has
// passed on the local date today ("YYYY-MM-DD").
bool hasExpired(const std::string& expires, const std::string& today);
// The moment the expiry date passes: the local midnight that ends its day;
// 0 for an empty or malformed date (never).
std::time_t expiryMoment(const std::string& expires);
// Today's local date as "YYYY-MM-DD".
std::string today();

}  // namespace AccountAdmission
