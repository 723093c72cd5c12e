#pragma once
// Where this program's accounts and failure rules live (RecordSource.h),
// chosen when it starts from store.xml and kept until it ends: a store
// changes only at a start, whatever a reload reads of store.xml.
//
// Threads: the thread that starts, reloads and stops the server (the
// settings window's, whose Apply uses it too).
#include <string>

#include "../records/DataStoreSettings.h"
#include "../source/RecordSource.h"

namespace ProgramSource {

// The source settings name for the data folder.
void open(const std::string& dataDir, const DataStoreSettings& store);
// The source opened last; before any, the files of dataConfig's data folder.
RecordSource& get();

// The settings window's Apply of the running lists (RecordSource::
// keepRunning): "" when kept, else why not, nothing changed.
std::string keepRunning(const DataAccountList* accounts, const DataFailureList* failures);
// What the window says before that reason.
extern const char* const REFUSAL;

}  // namespace ProgramSource
