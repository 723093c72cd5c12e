#pragma once
// The account a share link is used as, found afresh at each use: the
// server's own account of the link's name with what its groups give, or
// else the directory user of that name as the directory finds it now
// (asked by the service bind, the user's password never), made from the
// default account through the account groups its directory groups name,
// each as its login makes it. The
// login by the link (AccountLogin's byShare) asks the same again and
// decides; this finds the home the shared folder lies beneath.
//
// Threads: any; the accounts are read under DataLock, the directory is
// asked outside it.
#include <string>

#include "../records/DataAccount.h"

namespace ShareOwner {

enum class Found {
    ACCOUNT,      // account holds it
    GONE,         // no account and no directory user of the name (or no default account)
    UNAVAILABLE,  // the directory did not answer: nothing is known for now
};

// The link's account of the name (the records' text).
Found find(const std::string& name, DataAccount& account);

}  // namespace ShareOwner
