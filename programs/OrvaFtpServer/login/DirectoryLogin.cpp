#include "DirectoryLogin.h"

#include "../records/DataLock.h"
#include "../records/AccountGroups.h"
#include "../services/DirectoryAccount.h"
#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "LdapAccountDirectory.h"

namespace DirectoryLogin {

bool isSet()
{
    return DirectoryAccount::isSet();
}

Asked ask(const std::string& name, const std::string& password, bool keyLogin, DataAccount& account)
{
    Asked asked;
    DataLdap settings;
    {
        DataLock::Guard guard(DataLock::get());
        settings = dataLdap;
    }
    if (!settings.isEnabled() || name.empty()) return asked;
    asked.asked = true;
    LdapAccountDirectory directory(settings);
    AccountDirectory::Identity identity;
    asked.answer = keyLogin ? directory.find(name, identity) : directory.verify(name, password, identity);
    asked.reason = identity.reason;
    asked.name = identity.name;
    // The entry's name is a local account's (found by another spelling):
    // the local account's own, never the directory user's.
    if (!asked.name.empty() && dataAccountList.findByName(asked.name).getId() != -1) {
        asked.answer = AccountDirectory::Answer::NOT_FOUND;
        asked.name.clear();
        return asked;
    }
    if (asked.answer != AccountDirectory::Answer::FOUND) return asked;
    asked.groups = identity.groups;
    if (!DirectoryAccount::make(asked.name, identity.home, account, asked.defaultAccount)) {
        asked.noDefaultAccount = true;
        return asked;
    }
    // The directory's keys in place of the default account's own.
    AccountLimits limits = account.getLimits();
    limits.sshKeys = identity.publicKeys;
    account.setLimits(limits);
    return asked;
}

DirectoryAnswers::Found askAgain(const std::string& name, std::vector<std::string>& groups)
{
    DataLdap settings;
    {
        DataLock::Guard guard(DataLock::get());
        settings = dataLdap;
    }
    // No directory any more: none of its users may go on.
    if (!settings.isEnabled()) return DirectoryAnswers::Found::GONE;
    LdapAccountDirectory directory(settings);
    AccountDirectory::Identity identity;
    switch (directory.find(name, identity)) {
    case AccountDirectory::Answer::UNAVAILABLE:
        return DirectoryAnswers::Found::UNAVAILABLE;
    case AccountDirectory::Answer::FOUND:
        break;
    default:
        return DirectoryAnswers::Found::GONE;
    }
    // Another entry's name by now (the name was given to someone else):
    // not the user the session logged in as.
    if (identity.name != name) return DirectoryAnswers::Found::GONE;
    groups = identity.groups;
    // The home the entry names now, kept for the name: a changed one is
    // another home, which the revocation compares.
    DataAccount account;
    std::string defaultName;
    DirectoryAccount::make(name, identity.home, account, defaultName);
    return DirectoryAnswers::Found::FOUND;
}

DataAccount throughGroups(const DataAccount& account, const std::vector<std::string>& directoryGroups)
{
    std::vector<std::string> names = directoryGroups;
    for (const std::string& name : AccountGroups::namesOf(account)) names.push_back(name);
    return EffectiveAccount::through(account, names).account;
}

}  // namespace DirectoryLogin
