#pragma once
// Every settings file of the data folder, in the order the admin command
// shows them: config.xml, then the files of cnf/ that later capabilities
// added (TLS, network, log, the store, accounts, the defender). A new settings file is a table of its own
// (SettingsFile.h) added here, and the start, the reload, write-back and
// the admin command take it up.
#include <span>

#include "SettingsFile.h"

namespace SettingsFiles {

std::span<const SettingsFile* const> all();

}  // namespace SettingsFiles
