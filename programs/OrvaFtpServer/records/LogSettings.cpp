#include "LogSettings.h"

#include <iterator>

#include "../core/CommandId.h"
#include "DataLogSettings.h"

using namespace CommandId;

namespace {

constexpr SettingRow ROWS[] = {
    {.element = "maxFileSize", .type = SettingType::NUMBER, .defaultNumber = DataLogSettings::DEFAULT_FILE_SIZE,
     .minimum = DataLogSettings::MIN_FILE_SIZE, .maximum = DataLogSettings::MAX_FILE_SIZE, .unit = "bytes",
     .pageControl = ID_LOG_SIZE_BOX, .pageScale = 1024,
     .pageRefusal = "ファイルサイズには64から1048576までのKB数を指定して下さい。",
     .description = "bytes of one log file"},
    {.element = "maxBackupIndex", .type = SettingType::NUMBER, .defaultNumber = DataLogSettings::DEFAULT_BACKUP_COUNT,
     .minimum = 1, .maximum = DataLogSettings::MAX_BACKUP_COUNT, .unit = "files", .pageControl = ID_LOG_FILES_BOX,
     .pageRefusal = "旧ファイル数には1から999までの数を指定して下さい。",
     .description = "older log files kept beside it"},
    {.element = "loginlessPerMinute", .type = SettingType::NUMBER,
     .defaultNumber = DataLogSettings::DEFAULT_LOGINLESS_PER_MINUTE, .minimum = 0,
     .maximum = DataLogSettings::MAX_LOGINLESS_PER_MINUTE, .unit = "sessions a minute",
     .pageControl = ID_LOG_LOGINLESS_BOX, .pageRefusal = "未ログイン/分には0から6000までの数を指定して下さい。",
     .group = SettingGroup::SITE, .description = "sessions one address may end without a login; 0: no bound"},
};
static_assert(std::size(ROWS) == LogSettings::ROW_COUNT);

}  // namespace

namespace LogSettings {

const SettingsFile& file()
{
    static const SettingsFile table{
        .path = "\\cnf\\log.xml", .group = "log", .rows = ROWS, .title = "the log settings file"};
    return table;
}

}  // namespace LogSettings
