#include "DirectoryLogin.h"

#include <win32/codepage.h>

#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"
#include "LdapAccountDirectory.h"
#include "orva3/UtilityString.h"

namespace DirectoryLogin {

namespace {

DataLdap settingsNow()
{
    DataLock::Guard guard(DataLock::get());
    return dataLdap;
}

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

bool isSet()
{
    return settingsNow().isEnabled();
}

std::string homeOf(const std::string& pattern, const std::string& name)
{
    return orva3::UtilityString::replaceAll(pattern, LdapSettings::USER_MARK, safeSegment(name));
}

Asked ask(const std::string& name, const std::string& password, bool keyLogin, DataAccount& account)
{
    Asked asked;
    const DataLdap settings = settingsNow();
    if (!settings.isEnabled() || name.empty()) return asked;
    asked.asked = true;
    LdapAccountDirectory directory(settings);
    AccountDirectory::Identity identity;
    asked.answer = keyLogin ? directory.find(name, identity) : directory.verify(name, password, identity);
    asked.reason = identity.reason;
    if (asked.answer != AccountDirectory::Answer::FOUND) return asked;
    asked.groups = identity.groups;
    asked.defaultAccount = settings.getDefaultAccount();
    const DataAccount model = dataAccountList.findByName(asked.defaultAccount);
    if (asked.defaultAccount.empty() || model.getId() == -1) {
        asked.noDefaultAccount = true;
        return asked;
    }
    account = model;
    account.setName(name);
    account.setUserDir(homeOf(settings.getHome(), name));
    AccountLimits limits = account.getLimits();
    limits.sshKeys = identity.publicKeys;
    account.setLimits(limits);
    return asked;
}

}  // namespace DirectoryLogin
