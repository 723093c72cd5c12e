#pragma once
// The named object stores accounts keep their files in, as their settings
// files say (ObjectStoreSettings.h: cnf/object-store-NAME.xml), with the
// keys from the file or the environment the credentials row names:
//
//   credentials = /etc/orva/main.keys     (a file of mode 0600 that holds
//                                          access_key = and secret_key =)
//                 or env                  (ORVA_S3_MAIN_ACCESS_KEY and
//                                          ORVA_S3_MAIN_SECRET_KEY)
//
// Read again at each use, so that an edit needs no restart.
//
// Threads: any.
#include <cstdint>
#include <string>

#include "../records/SettingsRecord.h"
#include "orva3/objectstore/ObjectStorage.h"
#include "orva3/objectstore/S3Client.h"

namespace ObjectStores {

struct Store {
    orva3::objectstore::S3Endpoint endpoint;
    std::string prefix;
    orva3::objectstore::ObjectStorage::Limits limits;
};

// The data folder (system text) whose file is read; set at start-up.
void setDataFolder(const std::string& dataDir);
// The store of that name; false with the reason when its file, its
// settings or its credentials cannot be read.
bool find(const std::string& name, Store& store, std::string& reason);
// The same from a store's settings as they stand (for the tests),
// credentials read as find reads them.
bool fromSettings(const SettingsRecord& settings, const std::string& name, Store& store, std::string& reason);

}  // namespace ObjectStores
