#pragma once
// The versions of the records an editor writes (DataRecord::getVersion):
// every write that changes a record takes its version one on, so that two
// editors of one record (the console in two browsers, the settings window
// and the command line) know when the record they read was written by the
// other since. An editor that says which version it read (the API's
// If-Match, orva-ftpd-admin's --if-version, the window's dialog) is
// refused when the record is at another: it changed nothing, and is shown
// the record as it now stands.
//
// A record's change is one of its fields (an account's fail count aside:
// sessions count it, nobody edits it); a record a write adds starts at 1.
// A write of a list keeps the version of a record it did not change,
// unless the record already holds a newer one (the operation that named
// it moved it on itself).
// A record of a file without versions (an older program's, one edited by
// hand) is at 0 until its first write.
#include <optional>
#include <string>

#include "../records/DataAccountList.h"
#include "../records/DataFailureList.h"

namespace RecordVersions {

// The list about to be written with each record's version: before is the
// list as it stands (read in the same edit).
DataAccountList accounts(const DataAccountList& before, const DataAccountList& written);
DataAccountList groups(const DataAccountList& before, const DataAccountList& written);
DataFailureList failures(const DataFailureList& before, const DataFailureList& written);

// The version after one.
int next(int version);

// Refuses (AdminRefusal::STALE, naming the record by its kind, "account",
// and its name as shown) when the editor read another version than the
// record's; nothing when it did not say.
void require(const DataRecord& record, const std::optional<int>& expected, const std::string& kind,
             const std::string& name);
// The same for a record that keeps its version elsewhere (a hook's row).
void require(int version, const std::optional<int>& expected, const std::string& kind, const std::string& name);

// A version word of the command line or of a form ("7"), or nullopt and
// false when it is not a whole number from 0 on.
bool parse(const std::string& word, std::optional<int>& version);

}  // namespace RecordVersions
