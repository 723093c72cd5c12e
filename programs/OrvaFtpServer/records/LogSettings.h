#pragma once
// log.xml's table: the rolling log's and the security log's file size and
// the older files kept beside each, and the records a second one account's
// sessions (or all sessions before their login) may write (the record is
// DataLogSettings). Then how many accounts' verified passwords logins keep,
// and how long (VerifiedPasswords); the level of the records the log keeps
// (empty in the file: the level of cnf\OrvaLogLevel.txt, see LogLevelFile.h),
// taken at once; the logs' encoding (Shift_JIS or UTF-8); and the transfer
// log, one line a finished or failed transfer in a file of its own (UTF-8),
// rolled over at its size as the logs are; the hooks' deliveries queued
// beyond which each is told and counted (kept all the same: HookRunner.h).
// What one address may do is the defender's
// (DefenderSettings.h). The files' sizes are taken at the start, the bound
// and the verified passwords' also at a reload.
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
    LEVEL,
    TRANSFER_LOG_FORMAT,
    LOG_ENCODING,
    TRANSFER_LOG_FILE_SIZE,
    TRANSFER_LOG_FILES,
    HOOK_QUEUE_BOUND,
    ROW_COUNT
};

const SettingsFile& file();

// The level's choices, from the most records to the fewest.
inline constexpr const char* LEVEL_CHOICES = "TRACE|DEBUG|INFO|WARN|ERROR|FATAL";
// The transfer log's formats: none, xferlog's lines, JSON lines.
inline constexpr const char* TRANSFER_LOG_NONE = "off";
inline constexpr const char* TRANSFER_LOG_XFERLOG = "xferlog";
inline constexpr const char* TRANSFER_LOG_JSON = "json";
// The log's and the security log's encodings: Shift_JIS, as the desktop's
// logs have always been, unless the file says otherwise; a new Debian
// installation and the setup wizard's service installs write UTF-8 there.
inline constexpr const char* LOG_ENCODING_SHIFT_JIS = "shift_jis";
inline constexpr const char* LOG_ENCODING_UTF8 = "utf-8";
// Their files below the data folder: beside the logs, where the service may
// write.
inline constexpr const char* XFERLOG_FILE = "\\log\\xferlog";
inline constexpr const char* JSON_TRANSFER_LOG_FILE = "\\log\\transfers.jsonl";

}  // namespace LogSettings
