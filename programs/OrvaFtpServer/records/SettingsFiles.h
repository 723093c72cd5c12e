#pragma once
// Every settings file of the data folder, in the order the admin command
// shows them: config.xml, then the files of cnf/ that later capabilities
// added (TLS, network, log, the store, accounts, the defender), then one
// file a named object store (ObjectStoreSettings.h) for the stores met so
// far. A new settings file is a table of its own (SettingsFile.h) added
// here, and the start, the reload, write-back and the admin command take
// it up.
#include <vector>

#include "SettingsFile.h"

namespace SettingsFiles {

// A copy: a store met meanwhile is in the next one.
std::vector<const SettingsFile*> all();

}  // namespace SettingsFiles
