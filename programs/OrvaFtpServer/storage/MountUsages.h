#pragma once
// What an account holds in each storage it mounts, against that mount's
// quota: one count per account and mount, shared by all the account's
// sessions on this server as its home's count is (AccountActivity), and
// counted at its first session from what the mount holds. A folder several
// accounts mount holds each one's quota: each account's count is its own,
// judged by its own limits.
//
// Threads: any.
#include <memory>
#include <string>

#include "orva3/session/AccountUsage.h"

namespace MountUsages {

// The count of the account's mount at the folder (the tree's, UTF-8).
std::shared_ptr<orva3::session::AccountUsage> of(const std::string& account, const std::string& mount);

}  // namespace MountUsages
