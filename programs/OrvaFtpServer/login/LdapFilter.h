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
// The filter with every "%s" replaced by the escaped name
// ("(|(uid=%s)(mail=%s))" asks both).
std::string forUser(const std::string& filter, std::string_view name);
// A group search's filter with every "%s" replaced by the escaped name and
// every "%d" by the escaped DN of the user's entry.
std::string forGroups(const std::string& filter, std::string_view name, std::string_view dn);
// The attribute the name is compared to: that of the filter's first
// equality item whose value is the name alone ("uid" of
// "(&(objectClass=person)(uid=%s))"); empty when no item is so. Its value
// in the entry found is the user's name as the directory holds it.
std::string nameAttribute(const std::string& filter);

}  // namespace LdapFilter
