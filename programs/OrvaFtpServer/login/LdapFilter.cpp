/*
 * Builds search filters by copying a template and putting values at its marks, each passed through
 * escape first. The template's own text is copied unescaped, since its parentheses and operators
 * must keep their meaning. nameAttribute builds nothing: it reads the same template backwards from
 * a mark to learn which attribute the name is matched against.
 */
#include "LdapFilter.h"

namespace LdapFilter {

namespace {

const std::string MARK = "%s";

bool isAttributeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ';';
}

}  // namespace

std::string escape(std::string_view value)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto byte = static_cast<unsigned char>(c);
            // '*' is 0x2a, so its halves 2 and 10 pick '2' and 'a': "\2a".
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
    // Each mark of the filter, never one the name brought in.
    const std::string escaped = escape(name);
    std::string out;
    std::size_t from = 0;
    // The search resumes in the template, not in out; a template without a mark comes back
    // unchanged.
    for (std::size_t mark = filter.find(MARK); mark != std::string::npos; mark = filter.find(MARK, from)) {
        out.append(filter, from, mark - from);
        out += escaped;
        from = mark + MARK.size();
    }
    out.append(filter, from, std::string::npos);
    return out;
}

std::string forGroups(const std::string& filter, std::string_view name, std::string_view dn)
{
    // Each mark of the filter, never one a value brought in.
    const std::string escapedName = escape(name);
    const std::string escapedDn = escape(dn);
    std::string out;
    // One pass for both marks: escape leaves '%' alone, so replacing "%s" and then "%d" would
    // expand a "%d" inside a name. Any other '%', a last one too, is copied as it stands.
    for (std::size_t at = 0; at < filter.size(); ++at) {
        if (filter[at] == '%' && at + 1 < filter.size() && (filter[at + 1] == 's' || filter[at + 1] == 'd')) {
            out += filter[at + 1] == 's' ? escapedName : escapedDn;
            ++at;
        } else {
            out += filter[at];
        }
    }
    return out;
}

std::string nameAttribute(const std::string& filter)
{
    for (std::size_t mark = filter.find("=" + MARK + ")"); mark != std::string::npos;
         mark = filter.find("=" + MARK + ")", mark + 1)) {
        // In "(uid=%s)" mark is 4 and start walks back to 1, giving "uid"; in "(uid~=%s)" the '~'
        // stops it at once, so start equals mark and the item is skipped.
        std::size_t start = mark;
        while (start > 0 && isAttributeCharacter(filter[start - 1])) --start;
        // "(uid=%s)": an equality item, not "(uid~=%s)" or "(uid>=%s)".
        if (start < mark && start > 0 && filter[start - 1] == '(') return filter.substr(start, mark - start);
    }
    return std::string();
}

}  // namespace LdapFilter
