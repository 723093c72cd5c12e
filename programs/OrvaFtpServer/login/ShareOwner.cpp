#include "ShareOwner.h"

#include <win32/names.h>

#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "DirectoryLogin.h"

namespace ShareOwner {

Found find(const std::string& name, DataAccount& account)
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    account = dataAccountList.findByName(name);
    // With what its groups give (its home among them), as its logins have.
    if (account.getId() != -1) {
        account = EffectiveAccount::of(account);
        return Found::ACCOUNT;
    }
    if (!DirectoryLogin::isSet()) return Found::GONE;
    const DirectoryLogin::Asked directory = DirectoryLogin::ask(name, std::string(), true, account);
    if (directory.answer == AccountDirectory::Answer::UNAVAILABLE) return Found::UNAVAILABLE;
    // Not found, or no default account to make it of: the account is left
    // as none (its id -1).
    if (!directory.asked || directory.answer != AccountDirectory::Answer::FOUND || directory.noDefaultAccount)
        return Found::GONE;
    account = DirectoryLogin::throughGroups(account, directory.groups);
    return Found::ACCOUNT;
}

}  // namespace ShareOwner
