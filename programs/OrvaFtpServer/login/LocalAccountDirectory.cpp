/*
 * Answers from the server's own account list; verify goes through find first, so an unknown name
 * never reaches the password check.
 */
#include "LocalAccountDirectory.h"

#include "../services/ProgramGlobals.h"

AccountDirectory::Answer LocalAccountDirectory::find(const std::string& name, Identity& identity)
{
    const DataAccount account = dataAccountList.findByName(name);
    // Id -1 means no such account; identity stays untouched.
    if (account.getId() == -1) return Answer::NOT_FOUND;
    identity.publicKeys = account.getLimits().sshKeys;
    return Answer::FOUND;
}

AccountDirectory::Answer LocalAccountDirectory::verify(const std::string& name, const std::string& password,
                                                       Identity& identity)
{
    const Answer found = find(name, identity);
    if (found != Answer::FOUND) return found;
    // Even on WRONG_SECRET, identity already holds the account's keys.
    return dataAccountList.checkPassword(name, password) ? Answer::FOUND : Answer::WRONG_SECRET;
}
