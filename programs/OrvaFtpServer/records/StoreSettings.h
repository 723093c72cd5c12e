#pragma once
// store.xml's table: where the accounts, failure rules, bans, live sessions
// and the site's settings live. "files" (the default) keeps them in the data
// folder's XML files, as always; "postgresql" keeps them in a PostgreSQL
// database that every server of a site shares, reached by a libpq
// connection string. The database password is never in the connection
// string's file: it is read from a file only the service's user may read,
// or from the environment (ORVA_STORE_PASSWORD). The cache's age bounds how
// long a server that has lost the database keeps logging accounts in from
// what it read last. This machine's own settings: each server names its own
// way to the database.
#include "SettingsFile.h"

namespace StoreSettings {

enum Row {
    STORE,
    CONNECTION,
    PASSWORD_FILE,
    CACHE_AGE,
    ROW_COUNT
};

// The store's choices.
extern const char* const FILES;
extern const char* const POSTGRESQL;
// The environment variable that may hold the database password.
extern const char* const PASSWORD_VARIABLE;

const SettingsFile& file();

}  // namespace StoreSettings
