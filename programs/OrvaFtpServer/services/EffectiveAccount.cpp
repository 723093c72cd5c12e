/*
 * Resolves an account's policy against dataGroupList; an account without groups of its own comes
 * back from of() as it is.
 */
#include "EffectiveAccount.h"

#include "ProgramGlobals.h"

namespace EffectiveAccount {

DataAccount of(const DataAccount& account)
{
    if (account.getGroups().empty()) return account;
    return through(account, AccountGroups::namesOf(account)).account;
}

AccountGroups::Resolved through(const DataAccount& account, const std::vector<std::string>& groupNames)
{
    return AccountGroups::resolve(account, groupNames, dataGroupList);
}

}  // namespace EffectiveAccount
