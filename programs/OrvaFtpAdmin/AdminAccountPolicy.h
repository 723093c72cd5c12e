#pragma once
// account show and account rescan: what the command line shows of an
// account and its home's usage.
#include <functional>
#include <string>

#include "../OrvaFtpServer/records/DataAccount.h"
#include "AdminArguments.h"

class AdminTree;

// What from answers for a field printFields leaves out.
inline const char* const SKIPPED = "-";

// The fields of an account (or a group) a line each, by their options'
// names; from answers where a field's value comes from (shown after it in
// brackets; empty: nothing shown).
void printFields(const DataAccount& shown, const std::function<std::string(const char* element)>& from);

// account show NAME: every field by its option's name (for an account of
// groups, its effective value and where it comes from: the account, group
// NAME or the default), then the usage of the home (counted now) against
// the quota.
int showAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
// account rescan NAME: the home counted again; a running server takes the
// count as the one it keeps for the account's quota.
int rescanAccount(AdminTree& tree, const AdminArguments& arguments, const std::string& name);
