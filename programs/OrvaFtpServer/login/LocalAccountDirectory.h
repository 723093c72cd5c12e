#pragma once
// The server's own accounts as a directory (account.xml or the site's
// store): a name is an account's, the password is checked against its
// hash through the verified-password cache, its keys are the account's.
//
// Threads: any; the accounts are read under their lock.
#include "AccountDirectory.h"

class LocalAccountDirectory : public AccountDirectory {
public:
    Answer find(const std::string& name, Identity& identity) override;
    Answer verify(const std::string& name, const std::string& password, Identity& identity) override;
};
