#pragma once
// The named object stores accounts keep their files in ("object:NAME/..."
// in an account's storage), one settings file a store:
// cnf/object-store-NAME.xml, its rows keyed object-store.NAME.endpoint and
// so on, so that the admin command, the API and the console show and set a
// store as every other setting. A store is made by a set of any of its keys
// that is accepted; its file is found at each start and reload. A store's
// rows are the site's: on a store, every node takes them (the group of its
// rows there is object-store.NAME).
//
// The store's secret is never a setting: its credentials row names a file
// of mode 0600 (access_key = and secret_key = lines) or "env"
// (ORVA_S3_NAME_ACCESS_KEY and ORVA_S3_NAME_SECRET_KEY), read at each use.
//
// Threads: any. The tables of the stores met are kept for the process's
// life, so a file's rows never move under a reader.
#include <string>
#include <vector>

#include "SettingsFile.h"

namespace ObjectStoreSettings {

enum Row {
    ENDPOINT,
    REGION,
    BUCKET,
    PREFIX,
    CREDENTIALS,
    PATH_STYLE,
    VERIFY_TLS,
    RENAME_MOST_OBJECTS,
    RENAME_MOST_BYTES,
    COPY_IN_PARTS_ABOVE,
    KIND,
    ACCOUNT,
    CONTAINER,
    ABORT_INTERVAL,
    ROW_COUNT
};

// The credentials row's word for the environment.
extern const char* const FROM_ENVIRONMENT;
// The kind row's words: an S3 bucket, or an Azure Blob Storage container
// (account and container then name it, and the credentials hold its
// account key: account_key = in the file, ORVA_AZURE_NAME_ACCOUNT_KEY in
// the environment).
extern const char* const KIND_S3;
extern const char* const KIND_AZURE;

// The table of the store of that name (StorageChoice::isStoreName), made
// the first time it is asked for; not yet among files(): a name asked for
// is not a store until its file is met or a set of it is accepted.
const SettingsFile& file(const std::string& name);
// The store's table, among files() from now on.
const SettingsFile& keep(const std::string& name);
// Whether the file is one of a store's, and its store's name.
bool isStoreFile(const SettingsFile& file, std::string* name = nullptr);
// The store a key such as "object-store.main.endpoint" belongs to; false
// for a key of no store (its last word none of a store's rows).
bool storeOfKey(const std::string& key, std::string& name);
// The tables of every store kept so far, by name.
std::vector<const SettingsFile*> files();
// Keeps the stores whose files are in the data folder's cnf (system text).
void discover(const std::string& dataDir);
// The store a site settings group (object-store.NAME) names.
bool storeOfGroup(const std::string& group, std::string& name);

}  // namespace ObjectStoreSettings
