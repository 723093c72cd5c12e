/*
 * Reads an If header into lists of conditions and later tests them against what the server has.
 * parse walks the text once with a single position that the helpers advance; tokens and holds only
 * read the lists it leaves. Locks and entity tags are reached through the two callbacks given to
 * holds. With no lists holds is false, so a caller must tell an absent header apart itself.
 */
#include "orva3/webdav/DavIf.h"

#include <algorithm>

#include "orva3/webdav/DavConditions.h"

namespace orva3::webdav {

namespace {

void skipBlanks(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// What lies between open and close from at (at on open); false when it
// does not close.
bool enclosed(std::string_view text, std::size_t& at, char close, std::string& inside)
{
    // From "<ab>" with at on 0, end is 3, inside becomes "ab" and at moves to 4, just past the
    // close; on failure at stays put.
    const std::size_t end = text.find(close, at + 1);
    if (end == std::string_view::npos) return false;
    inside.assign(text.substr(at + 1, end - at - 1));
    at = end + 1;
    return true;
}

}  // namespace

bool DavIf::parse(std::string_view header, DavIf& parsed)
{
    parsed.lists.clear();
    std::size_t at = 0;
    std::string resource;
    bool tagged = false;
    bool untagged = false;
    for (;;) {
        skipBlanks(header, at);
        if (at >= header.size()) break;
        if (header[at] == '<') {
            // A resource tag, for the lists that follow.
            if (!enclosed(header, at, '>', resource) || resource.empty()) return false;
            // resource keeps its value until the next tag, so in "<u> (<a>) (<b>)" both lists are
            // about u.
            tagged = true;
            skipBlanks(header, at);
            if (at >= header.size() || header[at] != '(') return false;
            continue;
        }
        if (header[at] != '(') return false;
        // Tagged and untagged lists do not mix: "(<a>) <u> (<b>)" fails here at its second list.
        if (tagged) {
            if (untagged) return false;
        } else {
            untagged = true;
        }
        ++at;
        List list;
        list.resource = resource;
        for (;;) {
            skipBlanks(header, at);
            if (at >= header.size()) return false;
            if (header[at] == ')') {
                ++at;
                break;
            }
            Condition condition;
            if (header.substr(at, 3) == "Not") {
                condition.negated = true;
                at += 3;
                skipBlanks(header, at);
                if (at >= header.size()) return false;
            }
            if (header[at] == '<') {
                if (!enclosed(header, at, '>', condition.value) || condition.value.empty()) return false;
            } else if (header[at] == '[') {
                condition.entityTag = true;
                if (!enclosed(header, at, ']', condition.value) || condition.value.empty()) return false;
            } else {
                return false;
            }
            list.conditions.push_back(std::move(condition));
        }
        // An empty list would hold for everything, as holds finds no condition in it that fails,
        // so "()" is refused.
        if (list.conditions.empty()) return false;
        parsed.lists.push_back(std::move(list));
    }
    return !parsed.lists.empty();
}

std::vector<std::string> DavIf::tokens() const
{
    std::vector<std::string> found;
    for (const List& list : lists)
        for (const Condition& condition : list.conditions)
            if (!condition.entityTag && std::find(found.begin(), found.end(), condition.value) == found.end())
                found.push_back(condition.value);
    return found;
}

bool DavIf::holds(const std::function<bool(const std::string&, const std::string&)>& tokenHolds,
                  const std::function<std::string(const std::string&)>& entityTag) const
{
    for (const List& list : lists) {
        bool all = true;
        for (const Condition& condition : list.conditions) {
            bool is = false;
            if (condition.entityTag) {
                // Strongly: the version named is the very one there, byte
                // for byte (a weak tag names none).
                DavConditions::Resource resource;
                resource.entityTag = entityTag(list.resource);
                // No tag is passed on as a resource that does not exist.
                resource.exists = !resource.entityTag.empty();
                is = DavConditions::listNames(condition.value, resource, false);
            } else {
                is = tokenHolds(list.resource, condition.value);
            }
            // A condition fails when its finding equals its negation: a token that holds under
            // Not, or one that does not hold without it. One failure settles the list, and the
            // next list gets its turn.
            if (is == condition.negated) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

}  // namespace orva3::webdav
