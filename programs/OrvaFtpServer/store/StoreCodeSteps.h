#pragma once
// The second factor's codes taken on a site (account_code_step, from
// version CODE_STEPS of the schema): each account's last time step taken,
// so that a code reaches one login whichever server of the site it is
// given to.
//
// Threads: a connection belongs to one thread at a time.
#include <string>

#include "StoreConnection.h"

namespace StoreCodeSteps {

// The account's step taken, unless it or a later one was (by any server):
// one statement, atomic on the store.
bool take(StoreConnection& connection, const std::string& account, long long step);

}  // namespace StoreCodeSteps
