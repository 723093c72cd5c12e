#pragma once
// An account's storage as account.xml names it (AccountLimits::storage):
// "" or "local", its home on the local disk; "object:STORE/PREFIX", the keys
// below PREFIX in the named object store ("object:main/partners/acme/").
#include <string>

namespace StorageChoice {

struct Object {
    std::string store;
    // Normalised: names joined by "/" with one "/" at the end, "" for the
    // bucket's (and the store's own prefix's) top.
    std::string prefix;
};

bool isLocal(const std::string& text);
// A store's name: 1 to 64 letters, digits, "-" or "_".
bool isStoreName(const std::string& name);
// The store and prefix of an "object:" text; false for any other text, a
// store's name that is not letters, digits, "-" or "_", or a prefix with
// ".", "..", a backslash or a NUL byte among its names.
bool readObject(const std::string& text, Object& object);
// The "object:" text of a store and prefix, as readObject reads it back.
std::string objectText(const Object& object);
// Either form.
bool isValid(const std::string& text);

}  // namespace StorageChoice
