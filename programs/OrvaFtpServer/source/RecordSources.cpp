/*
 * Chooses where the records live: open gives the PostgreSQL source when the settings ask for it
 * and otherwise falls to files, which takes no settings.
 */
#include "../records/DataStoreSettings.h"
#include "FileRecordSource.h"
#include "StoreRecordSource.h"

namespace RecordSources {

std::unique_ptr<RecordSource> open(const std::string& dataDir, const DataStoreSettings& store)
{
    if (store.isPostgresql()) return std::make_unique<StoreRecordSource>(store);
    return files(dataDir);
}

std::unique_ptr<RecordSource> files(const std::string& dataDir)
{
    return std::make_unique<FileRecordSource>(dataDir);
}

}  // namespace RecordSources
