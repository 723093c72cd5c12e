/*
 * Keeps the one open record source beside the settings it was opened with, and opens the data
 * folder's files on first use if nothing was opened before.
 */
#include "ProgramSource.h"

#include <memory>

#include "../records/DataLock.h"
#include "ProgramGlobals.h"

namespace ProgramSource {

namespace {

std::unique_ptr<RecordSource> opened;
DataStoreSettings openedWith;

}  // namespace

void open(const std::string& dataDir, const DataStoreSettings& store)
{
    opened = RecordSources::open(dataDir, store);
    openedWith = store;
}

bool isStore()
{
    return opened && openedWith.isPostgresql();
}

DataStoreSettings storeSettings()
{
    DataLock::Guard guard(DataLock::get());
    return openedWith;
}

const char* const REFUSAL = "ストアに変更を保存できないため、何も変更していません。\r\n\r\n";

RecordSource& get()
{
    // openedWith is left as it was here, since only open() sets it.
    if (!opened) opened = RecordSources::files(dataConfig.getDataDir());
    return *opened;
}

}  // namespace ProgramSource
