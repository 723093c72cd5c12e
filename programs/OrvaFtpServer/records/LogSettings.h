#pragma once
// log.xml's table: the rolling log's and the security log's file size and
// the older files kept beside each, and the records a second one account's
// sessions (or all sessions before their login) may write (the record is
// DataLogSettings). Then how many accounts' verified passwords logins keep,
// and how long (VerifiedPasswords). What one address may do is the
// defender's (DefenderSettings.h).
// The files' sizes are taken at the start, the bound and the verified
// passwords' also at a reload.
// A file that does not read leaves the defaults: no setting of the log is
// worth a server that does not start.
#include "SettingsFile.h"

namespace LogSettings {

enum Row {
    FILE_SIZE,
    BACKUP_COUNT,
    SECURITY_FILE_SIZE,
    SECURITY_BACKUP_COUNT,
    RECORDS_PER_SECOND,
    VERIFIED_PASSWORDS,
    VERIFIED_SECONDS,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace LogSettings
