#include "DirectoryAccount.h"

#include <win32/codepage.h>

#include <map>
#include <mutex>

#include "../records/DataLock.h"
#include "../records/StorageChoice.h"
#include "ProgramGlobals.h"
#include "orva3/UtilityString.h"
#include "orva3/storage/ObjectKeys.h"

namespace {

// The name as one folder, in UTF-8, where only ASCII bytes are replaced.
std::string safeUtf8Segment(const std::string& name)
{
    std::string utf8;
    if (!win32::cp932::toUtf8(name, utf8)) return "_";
    for (char& c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) c = '_';
    }
    if (utf8.empty() || utf8 == "." || utf8 == "..") return "_";
    return utf8;
}

// The same in the system's text, so that a Shift_JIS trail byte 0x5C is
// never taken for a '\'.
std::string safeSegment(const std::string& name)
{
    std::string system;
    return win32::cp932::fromUtf8Reversible(safeUtf8Segment(name), system) ? system : "_";
}

std::string utf8Of(const std::string& text)
{
    std::string utf8;
    return win32::cp932::toUtf8(text, utf8) ? utf8 : std::string();
}

// Whether a home names a folder below the root (the store's top): not "",
// "/" or "." alone.
bool namesAFolder(const std::string& home)
{
    for (char c : home)
        if (c != '/' && c != '\\' && c != '.') return true;
    return false;
}

std::string slashed(const std::string& text)
{
    return orva3::UtilityString::replaceAll(text, "\\", "/");
}

// The directory's home of each name at its last login (none kept: none
// given).
struct GivenHomes {
    std::mutex lock;
    std::map<std::string, std::string> homes;
};

GivenHomes& givenHomes()
{
    static GivenHomes kept;
    return kept;
}

}  // namespace

namespace DirectoryAccount {

bool isSet()
{
    DataLock::Guard guard(DataLock::get());
    return dataLdap.isEnabled();
}

bool make(const std::string& name, const std::string& directoryHome, DataAccount& account, std::string& defaultName)
{
    {
        GivenHomes& given = givenHomes();
        std::lock_guard<std::mutex> guard(given.lock);
        if (directoryHome.empty())
            given.homes.erase(name);
        else
            given.homes[name] = directoryHome;
    }
    DataLock::Guard guard(DataLock::get());
    defaultName = dataLdap.getDefaultAccount();
    if (!dataLdap.isEnabled() || defaultName.empty() || name.empty()) return false;
    const DataAccount model = dataAccountList.findByName(defaultName);
    if (model.getId() == -1) return false;
    account = model;
    account.setName(name);
    placeHome(account, dataLdap.getHome(), directoryHome);
    return true;
}

bool make(const std::string& name, DataAccount& account, std::string& defaultName)
{
    std::string directoryHome;
    {
        GivenHomes& given = givenHomes();
        std::lock_guard<std::mutex> guard(given.lock);
        const auto found = given.homes.find(name);
        if (found != given.homes.end()) directoryHome = found->second;
    }
    return make(name, directoryHome, account, defaultName);
}

void placeHome(DataAccount& account, const std::string& pattern, const std::string& directoryHome)
{
    const std::string name = account.getName();
    const bool fromDirectory = namesAFolder(directoryHome);
    StorageChoice::Object object;
    if (StorageChoice::readObject(account.getLimits().storage, object)) {
        std::string prefix;
        if (fromDirectory)
            prefix = slashed(utf8Of(directoryHome));
        else if (object.prefix.find(LdapSettings::USER_MARK) != std::string::npos)
            prefix = orva3::UtilityString::replaceAll(object.prefix, LdapSettings::USER_MARK, safeUtf8Segment(name));
        else
            prefix = object.prefix + "/" + slashed(utf8Of(homeOf(pattern, name)));
        // A prefix no store takes (a ".." of the directory's) is marked so
        // that the login's open of the storage refuses it: never a way up,
        // never the store's top.
        std::string normal;
        if (orva3::storage::ObjectKeys::normalPrefix(prefix, normal) && !normal.empty()) {
            object.prefix = normal;
            account.limits().storage = StorageChoice::objectText(object);
        } else {
            account.limits().storage = "object:" + object.store + "/" + prefix + "/..";
        }
        return;
    }
    if (fromDirectory)
        account.setUserDir(directoryHome);
    else if (account.getUserDir().find(LdapSettings::USER_MARK) != std::string::npos)
        account.setUserDir(homeOf(account.getUserDir(), name));
    else
        account.setUserDir(homeOf(pattern, name));
}

std::string homeOf(const std::string& pattern, const std::string& name)
{
    return orva3::UtilityString::replaceAll(pattern, LdapSettings::USER_MARK, safeSegment(name));
}

}  // namespace DirectoryAccount
