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
// A store of the kind azure is a container of Azure Blob Storage, its
// account key read from the same places (account_key = in the file,
// ORVA_AZURE_NAME_ACCOUNT_KEY in the environment).
//
// Read again at each use, so that an edit needs no restart.
//
// Threads: any.
#include <cstdint>
#include <string>

#include "../records/SettingsRecord.h"
#include "orva3/azureblob/BlobClient.h"
#include "orva3/objectstore/ObjectStorage.h"
#include "orva3/objectstore/S3Client.h"

namespace ObjectStores {

struct Store {
    // An Azure container (blob) rather than an S3 bucket (endpoint).
    bool azure = false;
    orva3::objectstore::S3Endpoint endpoint;
    orva3::azureblob::BlobEndpoint blob;
    std::string prefix;
    orva3::objectstore::ObjectStorage::Limits limits;
    // How often this node tries again to abort the multipart uploads it
    // left in the store (seconds).
    long long abortInterval = 3600;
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
