/*
 * Parses and builds the text that names an account's storage: readObject splits an "object:" text
 * at its first slash into store and prefix, and objectText joins the two again.
 */
#include "StorageChoice.h"

#include <cctype>

#include "orva3/storage/ObjectKeys.h"

namespace StorageChoice {

namespace {

const std::string OBJECT = "object:";

}  // namespace

bool isStoreName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

bool isLocal(const std::string& text)
{
    return text.empty() || text == "local";
}

bool readObject(const std::string& text, Object& object)
{
    if (text.compare(0, OBJECT.size(), OBJECT) != 0) return false;
    const std::string rest = text.substr(OBJECT.size());
    // "object:main/partners/acme/" gives the store "main" and the text "partners/acme/". Without a
    // slash, npos makes the whole rest the store and leaves the prefix's text empty.
    const std::size_t slash = rest.find('/');
    object.store = rest.substr(0, slash);
    if (!isStoreName(object.store)) return false;
    const std::string given = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    return orva3::storage::ObjectKeys::normalPrefix(given, object.prefix);
}

std::string objectText(const Object& object)
{
    return OBJECT + object.store + "/" + object.prefix;
}

bool isValid(const std::string& text)
{
    Object object;
    return isLocal(text) || readObject(text, object);
}

}  // namespace StorageChoice
