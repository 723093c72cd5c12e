#include "LdapFilter.h"

namespace LdapFilter {

std::string escape(std::string_view value)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string forUser(const std::string& filter, std::string_view name)
{
    std::string out = filter;
    const std::size_t mark = out.find("%s");
    if (mark != std::string::npos) out.replace(mark, 2, escape(name));
    return out;
}

}  // namespace LdapFilter
