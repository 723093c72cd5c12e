#pragma once
// account show and account rescan: what the command line shows of an
// account and its home's usage.
#include <string>

#include "AdminArguments.h"

class AdminTree;

// account show NAME: every field by its option's name, then the usage of
// the home (counted now) against the quota.
int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
// account rescan NAME: the home counted again; a running server takes the
// count as the one it keeps for the account's quota.
int rescanAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
