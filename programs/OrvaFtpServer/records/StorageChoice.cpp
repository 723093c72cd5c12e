#include "StorageChoice.h"

#include <vector>

namespace StorageChoice {

namespace {

const std::string OBJECT = "object:";

bool isStoreName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

bool isLocal(const std::string& text)
{
    return text.empty() || text == "local";
}

bool readObject(const std::string& text, Object& object)
{
    if (text.compare(0, OBJECT.size(), OBJECT) != 0) return false;
    const std::string rest = text.substr(OBJECT.size());
    const std::size_t slash = rest.find('/');
    object.store = rest.substr(0, slash);
    if (!isStoreName(object.store)) return false;
    const std::string given = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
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
    object.prefix.clear();
    for (const std::string& name : names) object.prefix += name + "/";
    return true;
}

bool isValid(const std::string& text)
{
    Object object;
    return isLocal(text) || readObject(text, object);
}

}  // namespace StorageChoice
