#pragma once
// Where the server's shared records live, as the rows of store.xml's table
// (StoreSettings.h). Read at the start: a server changes its store only
// when it starts again.
//
// Threads: every getter, setter, copy and assignment runs under DataLock.
#include <string>

#include "SettingsRecord.h"
#include "StoreSettings.h"

class DataStoreSettings : public SettingsRecord {
public:
    DataStoreSettings() : SettingsRecord(StoreSettings::file()) {}

    bool isPostgresql() const { return getText(StoreSettings::STORE) == StoreSettings::POSTGRESQL; }
    std::string getConnection() const { return getText(StoreSettings::CONNECTION); }
    std::string getPasswordFile() const { return getText(StoreSettings::PASSWORD_FILE); }
    int getCacheAge() const { return getInt(StoreSettings::CACHE_AGE); }
};
