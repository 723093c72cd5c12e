#pragma once
// What an account's home holds, counted now through its storage as a login
// counts it (AccountStorage); and the rescan, which puts that count in place of the
// one the server keeps for the account's quota (AccountActivity), for a
// home changed behind the server's back (by hand, by another program).
//
// Threads: any; the accounts and the root are read under DataLock. A count
// walks the whole home and may take a while: never on a session's thread.
#include <string>

#include "../records/DataAccount.h"
#include "orva3/session/AccountUsage.h"

namespace AccountHomeCount {

using Counts = orva3::session::AccountUsage::Counts;

// The account's home below the root (system text) counted now; false when
// it does not open or does not lie inside the root.
bool measure(const DataAccount& account, const std::string& rootDir, Counts& counts);

// Whether the server keeps a count for the account: while it has a quota.
bool isKept(const DataAccount& account);

struct Rescan {
    bool measured = false;  // the home opened and was counted
    Counts counts;
    bool kept = false;      // the server keeps a count for the account (a quota)
    bool hadCount = false;  // it held one before
    Counts before;
};
// Counts the home again and, while the account has a quota, makes that the
// server's kept count; recorded (2000120).
Rescan rescan(const DataAccount& account, const std::string& rootDir);

}  // namespace AccountHomeCount
