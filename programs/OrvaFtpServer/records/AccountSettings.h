#pragma once
// accounts.xml's table: what the server does for every account (the record
// is DataAccountSettings). Today one row: whether a login whose home folder
// is missing makes it (below the root, owned by the server's user) instead
// of being refused. account.xml keeps its format; a missing accounts.xml
// means the defaults.
#include "SettingsFile.h"

namespace AccountSettings {

enum Row {
    MAKE_HOME_AT_LOGIN,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace AccountSettings
