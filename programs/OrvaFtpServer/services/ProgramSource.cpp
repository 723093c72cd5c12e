#include "ProgramSource.h"

#include <memory>

#include "ProgramGlobals.h"

namespace ProgramSource {

namespace {

std::unique_ptr<RecordSource> opened;

}  // namespace

void open(const std::string& dataDir, const DataStoreSettings& store)
{
    opened = RecordSources::open(dataDir, store);
}

const char* const REFUSAL = "ストアに変更を保存できないため、何も変更していません。\r\n\r\n";

std::string keepRunning(const DataAccountList* accounts, const DataFailureList* failures)
{
    try {
        get().keepRunning(accounts, failures);
        return {};
    } catch (const RecordSourceError& error) {
        return error.what();
    }
}

RecordSource& get()
{
    if (!opened) opened = RecordSources::files(dataConfig.getDataDir());
    return *opened;
}

}  // namespace ProgramSource
