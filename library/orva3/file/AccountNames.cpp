/*
 * Caches account lookups under the SID's raw bytes, failures included, so an account that can't be
 * resolved is asked for only once.
 */
#include "orva3/file/AccountNames.h"

#include <win32/security.h>

#include "orva3/UtilityFile.h"

namespace orva3::file {

bool AccountNames::lookUp(void* sid, std::string& name, std::string& domain)
{
    // GetLengthSid is defined only for a valid SID, so others bypass the cache.
    if (sid == nullptr || !IsValidSid(sid)) {
        return UtilityFile::lookUpAccount(sid, name, domain);
    }
    const std::string key(static_cast<const char*>(sid), GetLengthSid(sid));
    auto at = known.find(key);
    if (at == known.end()) {
        Known fresh;
        fresh.found = UtilityFile::lookUpAccount(sid, fresh.name, fresh.domain);
        at = known.emplace(key, fresh).first;
    }
    if (!at->second.found) {
        return false;
    }
    name = at->second.name;
    domain = at->second.domain;
    return true;
}

}  // namespace orva3::file
