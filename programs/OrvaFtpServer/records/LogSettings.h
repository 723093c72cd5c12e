#pragma once
// log.xml's table: the rolling log's file size and the older files kept
// beside it, and the sessions one address may end without a login (the
// record is DataLogSettings). Taken at the start. A file that does not read
// leaves the defaults: no setting of the log is worth a server that does
// not start.
#include "SettingsFile.h"

namespace LogSettings {

enum Row { FILE_SIZE, BACKUP_COUNT, LOGINLESS_PER_MINUTE, ROW_COUNT };

const SettingsFile& file();

}  // namespace LogSettings
