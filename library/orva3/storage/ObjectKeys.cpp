/*
 * Turns client path text into object keys by string work alone, asking no storage. below reduces a
 * path to the names under the root; fileKey and folderKey put the prefix in front of that text,
 * and lastName and parentOf cut it apart. The key functions check nothing, so they rely on text
 * already reduced by below and a prefix from normalPrefix.
 */
#include "orva3/storage/ObjectKeys.h"

#include <vector>

namespace orva3::storage::ObjectKeys {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += '/';
        text += name;
    }
    return text;
}

// Steps names onto a stack of names; false when ".." climbs above it.
bool step(const std::string& text, std::vector<std::string>& names)
{
    std::size_t at = 0;
    // The last name has no separator after it: for "a/b", at goes 0, 2, then 4, which ends the
    // loop. Empty text gives one empty name, which is dropped.
    while (at <= text.size()) {
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        const std::string name = text.substr(at, end - at);
        if (name == "..") {
            // Judged at each step, not on the result: "a/../../b" fails at its second "..".
            if (names.empty()) return false;
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    return true;
}

}  // namespace

bool below(const std::string& current, const std::string& path, std::string& relative, bool& folder)
{
    if (path.find('\0') != std::string::npos || current.find('\0') != std::string::npos) return false;
    std::vector<std::string> names;
    // Both texts step onto one stack, so ".." can leave the current folder: "../c" from "a/b"
    // gives "a/c".
    if (path.empty() || !isSeparator(path[0]))
        if (!step(current, names)) return false;
    if (!step(path, names)) return false;
    folder = !path.empty() && isSeparator(path.back());
    relative = joined(names);
    return true;
}

std::string fileKey(const std::string& prefix, const std::string& relative)
{
    return prefix + relative;
}

std::string folderKey(const std::string& prefix, const std::string& relative)
{
    // The root adds no "/" of its own, else prefix "x/" would become "x//".
    return relative.empty() ? prefix : prefix + relative + "/";
}

bool normalPrefix(const std::string& given, std::string& prefix)
{
    if (given.find('\0') != std::string::npos || given.find('\\') != std::string::npos) return false;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= given.size()) {
        std::size_t end = given.find('/', at);
        if (end == std::string::npos) end = given.size();
        const std::string name = given.substr(at, end - at);
        if (name == "." || name == "..") return false;
        if (!name.empty()) names.push_back(name);
        at = end + 1;
    }
    // The closing "/" keeps "acme/" from also matching keys under "acme2/".
    prefix = names.empty() ? std::string() : joined(names) + "/";
    return true;
}

std::string lastName(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

std::string parentOf(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace orva3::storage::ObjectKeys
