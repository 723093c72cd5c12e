#pragma once
// Where this program's accounts and failure rules live (RecordSource.h),
// chosen when it starts from store.xml and kept until it ends: a store
// changes only at a start, whatever a reload reads of store.xml.
//
// Threads: whoever holds the data folder's lock (DataFileLock.h): the
// start, the reload, the write-back at the stop and the edits made inside
// the server (RunningInstallation.h) take turns by it.
#include <string>

#include "../records/DataStoreSettings.h"
#include "../source/RecordSource.h"

namespace ProgramSource {

// The source settings name for the data folder.
void open(const std::string& dataDir, const DataStoreSettings& store);
// The source opened last; before any, the files of dataConfig's data folder.
RecordSource& get();
// Whether it is a PostgreSQL store, and the settings it was opened with.
bool isStore();
DataStoreSettings storeSettings();

// What the settings window says before a store's reason to refuse an edit.
extern const char* const REFUSAL;

}  // namespace ProgramSource
