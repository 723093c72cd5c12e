#pragma once
// Two editors of one list: an editor's copy (mine) taken from the list as
// it stood (base), and the list as it stands now (theirs), which another
// editor (the admin API, the web console, orva-ftpd-admin, a store's other
// server) may have changed meanwhile. The merge is theirs with my changes
// put in: a record only one of them changed is that one's; where both
// changed one record differently (changed it, removed it, or added another
// account of the same name) it is a conflict, settled for mine or theirs as
// the caller says, and named in conflicts by the id my copy gives it.
//
// Records are matched by id; a record is changed when any field of its
// table (AccountFields.h, FailureFields.h) differs, an account's fail count
// aside (sessions count it). The order is theirs, unless my copy moved
// records, then mine with their new records after it. Records my copy
// added get new ids of the merged list, after the others.
#include <vector>

#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"

namespace RecordMerge {

enum class Winner { MINE, THEIRS };

DataAccountList accounts(const DataAccountList& base, const DataAccountList& mine, const DataAccountList& theirs,
                         Winner winner, std::vector<int>* conflicts = nullptr);
DataFailureList failures(const DataFailureList& base, const DataFailureList& mine, const DataFailureList& theirs,
                         Winner winner, std::vector<int>* conflicts = nullptr);

bool sameAccount(const DataAccount& one, const DataAccount& other);
bool sameRule(const DataFailure& one, const DataFailure& other);

}  // namespace RecordMerge
