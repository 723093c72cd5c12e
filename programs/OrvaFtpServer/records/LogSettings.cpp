/*
 * Describes the settings of log.xml as one constant table, which the settings code reads through
 * file(). A row ties an XML element to its default, its bounds or choices, its key and name for
 * the admin command, and, where it has one, its control on the settings page. The two helpers
 * build the rows for file sizes and file counts. The level is the one value that may come from
 * elsewhere: a hook in the table fills it after a read that found none.
 */
#include "LogSettings.h"

#include <iterator>

#include "CommandId.h"
#include "DataLogSettings.h"
#include "LogLevelFile.h"
#include "SettingsRecord.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"

using namespace CommandId;

namespace {

// A log file's size in bytes (the page shows KB) and the older files kept.
constexpr SettingRow fileSize(const char* element, int defaultSize, const char* key, const char* adminName,
                              int control, const char* pageRefusal, const char* description)
{
    // The stored value and its bounds are bytes, while the page's refusal speaks of KB: with a
    // scale of 1024, 64 on the page is 65536 bytes. The range in the refusal is plain text, so a
    // change to MIN_FILE_SIZE or MAX_FILE_SIZE needs the same change in the messages passed in.
    // The effect and group are not set here and keep SettingRow's defaults.
    return {.element = element, .type = SettingType::NUMBER, .defaultNumber = defaultSize,
            .minimum = DataLogSettings::MIN_FILE_SIZE, .maximum = DataLogSettings::MAX_FILE_SIZE, .unit = "bytes",
            .adminKey = key, .adminName = adminName, .pageControl = control, .pageScale = 1024,
            .pageRefusal = pageRefusal, .description = description};
}

constexpr SettingRow backups(const char* element, int defaultCount, const char* key, const char* adminName,
                             int control, const char* pageRefusal, const char* description)
{
    // The least count is 1, so unlike the rows below whose minimum is 0, these have no value that
    // means none. The upper bound is shared with the transfer log's row, and its number is
    // repeated as text in the page's refusals.
    return {.element = element, .type = SettingType::NUMBER, .defaultNumber = defaultCount, .minimum = 1,
            .maximum = DataLogSettings::MAX_BACKUP_COUNT, .unit = "files", .adminKey = key, .adminName = adminName,
            .pageControl = control, .pageRefusal = pageRefusal, .description = description};
}

// The order matters: code picks a row by its LogSettings name, as completeLevel does with LEVEL,
// so a new row goes in at the same place here and in that list. Inside a row the designated fields
// must follow the order in which SettingRow declares them, or it doesn't compile, and a field left
// out takes its default. Rows without a pageControl, such as transferLogFormat, set only an
// element and an admin key to be reached by.
constexpr SettingRow ROWS[] = {
    fileSize("maxFileSize", DataLogSettings::DEFAULT_FILE_SIZE, "log-file-size", "the log file's size (bytes)",
             ID_LOG_SIZE_BOX, "ファイルサイズには64から1048576までのKB数を指定して下さい。", "bytes of one log file"),
    backups("maxBackupIndex", DataLogSettings::DEFAULT_BACKUP_COUNT, "log-files", "the older log files kept",
            ID_LOG_FILES_BOX, "旧ファイル数には1から999までの数を指定して下さい。", "older log files kept beside it"),
    fileSize("securityMaxFileSize", DataLogSettings::DEFAULT_SECURITY_FILE_SIZE, "security-log-file-size",
             "the security log file's size (bytes)", ID_LOG_SECURITY_SIZE_BOX,
             "セキュリティログには64から1048576までのKB数を指定して下さい。",
             "bytes of one security log file (logins, refusals, rule hits, the administrator's actions)"),
    backups("securityMaxBackupIndex", DataLogSettings::DEFAULT_SECURITY_BACKUP_COUNT, "security-log-files",
            "the older security log files kept", ID_LOG_SECURITY_FILES_BOX,
            "セキュリティログの旧ファイル数には1から999までの数を指定して下さい。",
            "older security log files kept beside it"),
    {.element = "recordsPerSecond", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_RECORDS_PER_SECOND, .minimum = 0,
     .maximum = DataLogSettings::MAX_RECORDS_PER_SECOND, .unit = "records a second",
     .adminKey = "records-per-second", .adminName = "the records a second of one account (0: no bound)",
     .pageControl = ID_LOG_RECORDS_BOX, .pageRefusal = "記録/秒には0から100000までの数を指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "records one account's sessions, or all sessions before their login, may write; 0: no bound"},
    {.element = "verifiedPasswords", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_VERIFIED_PASSWORDS, .minimum = 0,
     .maximum = DataLogSettings::MAX_VERIFIED_PASSWORDS, .unit = "accounts",
     .adminKey = "verified-passwords", .adminName = "the accounts whose verified password is kept (0: none)",
     .pageControl = ID_LOG_VERIFIED_BOX, .pageRefusal = "パスワード記憶数には0から1000000までの数を指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "accounts whose last right password is kept as a keyed digest, so that their next login "
                    "with it skips the slow hash; 0: none"},
    {.element = "verifiedPasswordSeconds", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_VERIFIED_SECONDS, .minimum = 0,
     .maximum = DataLogSettings::MAX_VERIFIED_SECONDS, .unit = "seconds",
     .adminKey = "verified-password-seconds", .adminName = "the seconds a verified password is kept (0: none)",
     .pageControl = ID_LOG_VERIFIED_SECONDS_BOX, .pageRefusal = "記憶秒数には0から86400までの数を指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "seconds a verified password spares the hash after the login that checked it; 0: none"},
    // Empty in a file that has none: the read completes it from the older
    // level file, so no installation's level changes by this row.
    {.element = "level", .type = SettingType::CHOICE, .choices = LogSettings::LEVEL_CHOICES,
     .adminKey = "log-level", .adminName = "the log level", .pageControl = ID_LOG_LEVEL_TRACE,
     .pageRefusal = "ログレベルを選択して下さい。",
     .effect = SettingEffect::AT_ONCE, .description = "the least level of the records the log keeps",
     .defaultNote = "INFO (or what cnf/OrvaLogLevel.txt says)"},
    {.element = "transferLogFormat", .type = SettingType::CHOICE, .defaultText = LogSettings::TRANSFER_LOG_NONE,
     .choices = "off|xferlog|json", .adminKey = "transfer-log", .adminName = "the transfer log",
     .effect = SettingEffect::NEXT_TRANSFER,
     .description = "a line a finished or failed transfer in log/xferlog (xferlog's lines) or "
                    "log/transfers.jsonl (JSON lines) of the data folder"},
    // A file without it: Shift_JIS, as before this row.
    {.element = "logEncoding", .type = SettingType::CHOICE, .defaultText = LogSettings::LOG_ENCODING_SHIFT_JIS,
     .choices = "shift_jis|utf-8",
     .adminKey = "log-encoding", .adminName = "the logs' encoding",
     .description = "the encoding of the log and the security log: shift_jis, or utf-8 for the tools of a "
                    "Linux host (the transfer logs are UTF-8 either way)",
     .defaultNote = "shift_jis (a new Debian or service installation writes utf-8)"},
    {.element = "transferLogFileSize", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_TRANSFER_LOG_FILE_SIZE, .minimum = DataLogSettings::MIN_FILE_SIZE,
     .maximum = DataLogSettings::MAX_FILE_SIZE, .unit = "bytes", .adminKey = "transfer-log-file-size",
     .adminName = "the transfer log file's size (bytes)", .effect = SettingEffect::NEXT_TRANSFER,
     .description = "bytes of one transfer log file"},
    {.element = "transferLogFiles", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_TRANSFER_LOG_FILES, .minimum = 1,
     .maximum = DataLogSettings::MAX_BACKUP_COUNT, .unit = "files", .adminKey = "transfer-log-files",
     .adminName = "the older transfer log files kept", .effect = SettingEffect::NEXT_TRANSFER,
     .description = "older transfer log files kept beside it"},
    {.element = "hookQueueBound", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_HOOK_QUEUE_BOUND, .minimum = 1,
     .maximum = DataLogSettings::MAX_HOOK_QUEUE_BOUND, .unit = "deliveries", .adminKey = "hook-queue-bound",
     .adminName = "the hooks' deliveries queued before each is told", .effect = SettingEffect::AT_ONCE,
     .description = "hook deliveries queued beyond which each one is recorded and counted (and still kept)"},
};
// Stops the build when a row is added on one side only. It compares counts alone, so two rows
// swapped in the table would pass and each name would then reach the other's value.
static_assert(std::size(ROWS) == LogSettings::ROW_COUNT);

// A log.xml without a level takes the one the older level file names.
void completeLevel(SettingsRecord& record, const std::string& dataDir)
{
    // A level already in the record wins, and the older file isn't even opened. This test relies
    // on the level row having no defaultText: with one, the record would not be empty here and the
    // older level would be lost.
    if (!record.getText(LogSettings::LEVEL).empty()) return;
    // nameOf pads the shorter names to five characters, so "INFO " and "WARN " are trimmed to
    // "INFO" and "WARN" before they are stored as a choice. The data folder is expected in Win32
    // form, since the path is joined with backslashes. The password key must be set before log.xml
    // is read, because the older file's text is decoded with it.
    const std::string name = orva3::UtilityString::trim(LogLevelFile::nameOf(dataDir + "\\cnf\\OrvaLogLevel.txt"),
                                                        orva3::define::DefineString::TRIM_BOTH);
    // The text is never empty here: nameOf falls back to "INFO " when the file is missing or holds
    // no known level. It changes the record in memory only, and the older file stays as it is.
    record.setText(LogSettings::LEVEL, name);
}

}  // namespace

namespace LogSettings {

const SettingsFile& file()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference;
    // C++ makes this first construction happen once even when threads race for it. The path is
    // relative to the data folder and starts with its own backslash. completeLevel is handed over
    // as a function to be called with the record and the data folder, which is why it takes both
    // and keeps no state.
    static const SettingsFile table{.path = "\\cnf\\log.xml",
                                    .group = "log",
                                    .rows = ROWS,
                                    .title = "the log settings file",
                                    .complete = completeLevel};
    return table;
}

}  // namespace LogSettings
