#pragma once
// The way to the store that store.xml names: its connection string, and the
// database password from the password file or the environment. The file
// must be a regular file of the user this process runs as that nobody else
// may read or write (mode 0600 or 0400); any other is refused, so that the
// password never sits in a world-readable file unnoticed.
#include <memory>
#include <string>

#include "../records/DataStoreSettings.h"
#include "StoreConnection.h"

namespace StoreAccess {

// The password the settings lead to: the password file's first line, else
// ORVA_STORE_PASSWORD, else empty. Throws StoreError when the file is
// missing, unreadable or open to others.
std::string password(const DataStoreSettings& settings);

// A new connection to the store the settings name (StoreError on failure).
std::unique_ptr<StoreConnection> connect(const DataStoreSettings& settings);

}  // namespace StoreAccess
