#pragma once
// The accounts and failure rules in the store, as rows of their tables.
// Each original field of the files has a column of its own, named after
// its element (userDir: user_dir); a field that a later version adds to the
// fields' tables (AccountFields, FailureFields) and the schema has no
// column for travels in the row's jsonb "extra", under its element, so new
// fields flow through without a schema change. So does each record's
// version (DataRecord::getVersion), under "version": a row without it (one
// an older program wrote) reads as 0, as a file's entry without it does.
// Rows keep the lists' order (position), and maxId is in store_counter.
//
// Passwords: the store holds the yescrypt hash itself (the text the stored
// form of the files wraps with the installation's key), so no server needs
// another's key. Reading wraps each hash with this installation's key for
// the records in memory; writing unwraps it.
//
// Every function throws StoreError. A save runs in the caller's transaction
// (StoreTransaction), so that a read, its edit and the write are one step.
#include <map>
#include <string>
#include <vector>

#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"
#include "StoreConnection.h"

namespace StoreLists {

DataAccountList loadAccounts(StoreConnection& connection);
DataFailureList loadFailures(StoreConnection& connection);
// Replaces the store's accounts (rules) with the list.
void saveAccounts(StoreConnection& connection, const DataAccountList& accounts);
void saveFailures(StoreConnection& connection, const DataFailureList& failures);
// The account groups (store version 8, StoreSchema::ACCOUNT_GROUPS). An
// edit locks them (another editor waits) before its load, in its
// transaction.
DataAccountList loadGroups(StoreConnection& connection);
void lockGroups(StoreConnection& connection);
void saveGroups(StoreConnection& connection, const DataAccountList& groups);
// Inside a transaction: another editor waits until it ends, readers do not.
void lockForEdit(StoreConnection& connection);

// Adds each account's change of its failure count (a login's failures and
// the reset of a login that succeeded, made while the store was away too),
// in a transaction of its own.
void addFailCounts(StoreConnection& connection, const std::map<std::string, int>& changes);

// The hash a stored form wraps ("" when it does not decode), and a new
// stored form of a hash under this installation's key.
std::string unwrap(const std::string& stored);
std::string wrap(const std::string& hash);

}  // namespace StoreLists
