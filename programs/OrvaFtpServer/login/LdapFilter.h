#pragma once
// A user's name put into the directory's filter: every byte a filter gives
// a meaning ('*', '(', ')', '\' and NUL) escaped as RFC 4515 writes it
// (\2a, \28, \29, \5c, \00), so that a name finds the one entry of that
// name and never a pattern: "*" finds nobody called "*", not everybody.
#include <string>
#include <string_view>

namespace LdapFilter {

// The value escaped for an equality match.
std::string escape(std::string_view value);
// The filter with its one "%s" replaced by the escaped name.
std::string forUser(const std::string& filter, std::string_view name);

}  // namespace LdapFilter
