#include "DirectoryAccount.h"

#include <win32/codepage.h>

#include "../records/DataLock.h"
#include "ProgramGlobals.h"
#include "orva3/UtilityString.h"

namespace {

// The name as one folder, in UTF-8 where only ASCII bytes are replaced, so
// that a Shift_JIS trail byte 0x5C is never taken for a '\'.
std::string safeSegment(const std::string& name)
{
    std::string utf8;
    if (!win32::cp932::toUtf8(name, utf8)) return "_";
    for (char& c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) c = '_';
    }
    if (utf8.empty() || utf8 == "." || utf8 == "..") return "_";
    std::string system;
    return win32::cp932::fromUtf8Reversible(utf8, system) ? system : "_";
}

}  // namespace

namespace DirectoryAccount {

bool isSet()
{
    DataLock::Guard guard(DataLock::get());
    return dataLdap.isEnabled();
}

bool make(const std::string& name, DataAccount& account, std::string& defaultName)
{
    DataLock::Guard guard(DataLock::get());
    defaultName = dataLdap.getDefaultAccount();
    if (!dataLdap.isEnabled() || defaultName.empty() || name.empty()) return false;
    const DataAccount model = dataAccountList.findByName(defaultName);
    if (model.getId() == -1) return false;
    account = model;
    account.setName(name);
    account.setUserDir(homeOf(dataLdap.getHome(), name));
    return true;
}

std::string homeOf(const std::string& pattern, const std::string& name)
{
    return orva3::UtilityString::replaceAll(pattern, LdapSettings::USER_MARK, safeSegment(name));
}

}  // namespace DirectoryAccount
