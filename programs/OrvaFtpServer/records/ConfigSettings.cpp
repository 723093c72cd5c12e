/*
 * Builds the table that describes config.xml: one row for each setting, and one rule about the FTP
 * root that a single row's check does not cover. file() joins rows and rule into one SettingsFile,
 * which DataConfig passes to its base. From then on a setting is named by its ConfigSettings::Row
 * value, so the order of the rows has to match that enum. The rule finds the root the same way,
 * through file() and ROOT_DIR.
 */
#include "ConfigSettings.h"

#include <climits>
#include <iterator>

#include "CommandId.h"
#include "SettingChecks.h"
#include "SettingsRecord.h"
#include "orva3/UtilityFile.h"

#include <win32/path.h>

using namespace CommandId;

namespace {

// The rows stand in the order of ConfigSettings::Row, and the designated initializers in a row
// must follow the order in which SettingRow declares its members. A member left out keeps its
// default: programDir and dataDir name neither an admin key nor a page control. The time-outs
// accept up to INT_MAX seconds, more than an int can hold as milliseconds;
// DataConfig::toMilliseconds caps those.
constexpr SettingRow ROWS[] = {
    {.element = "port", .type = SettingType::NUMBER, .defaultNumber = 21, .minimum = 1, .maximum = 65535,
     .adminKey = "port", .adminName = "the port",
     .pageControl = ID_PORT_BOX, .pageRefusal = "ポートには1から65535までの数値を指定して下さい。",
     .effect = SettingEffect::NEXT_START, .description = "the port the server listens on",
     .defaultNote = "21 (2121 for an ordinary user's installation)"},
    {.element = "programDir", .type = SettingType::PATH, .description = "the program folder"},
    {.element = "dataDir", .type = SettingType::PATH, .description = "the data folder"},
    {.element = "rootDir", .type = SettingType::PATH,
     .check = SettingChecks::isServedRoot, .checkText = "an absolute folder, not /",
     .adminKey = "root", .adminName = "the FTP root", .adminRefusal = "the FTP root may not be the file system's root",
     .pageControl = ID_ROOT_BOX, .pageRefusal = "ルートディレクトリには/から始まる絶対パスを指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .description = "the folder every account's folder lies in",
     .defaultNote = "ftproot in the data folder"},
    {.element = "controlTimeout", .type = SettingType::NUMBER, .defaultNumber = 300, .minimum = 1,
     .maximum = INT_MAX, .unit = "seconds",
     .adminKey = "control-timeout", .adminName = "the control time-out (seconds)",
     .pageControl = ID_CONTROL_TIMEOUT_BOX,
     .pageRefusal = "制御コネクションタイムアウト(秒)には1以上の数値を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "how long a session may wait for its client's next command"},
    {.element = "dataTimeout", .type = SettingType::NUMBER, .defaultNumber = 300, .minimum = 1,
     .maximum = INT_MAX, .unit = "seconds",
     .adminKey = "data-timeout", .adminName = "the data time-out (seconds)",
     .pageControl = ID_DATA_TIMEOUT_BOX,
     .pageRefusal = "データコネクションタイムアウト(秒)には1以上の数値を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "how long a data connection may wait for its peer"},
    {.element = "userNumber", .type = SettingType::NUMBER, .defaultNumber = 25, .minimum = 1, .maximum = INT_MAX,
     .unit = "sessions", .adminKey = "max-sessions", .adminName = "the session limit",
     .pageControl = ID_USER_NUMBER_BOX, .pageRefusal = "最大接続数には1以上の数値を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .description = "how many sessions the server serves at once"},
    {.element = "initStart", .type = SettingType::SWITCH, .pageControl = ID_INIT_START,
     .description = "the settings window starts the server when it opens"},
    {.element = "initTaskIn", .type = SettingType::SWITCH, .pageControl = ID_INIT_TASK_IN,
     .description = "the settings window goes to the tray when it opens"},
    {.element = "isFailure", .type = SettingType::SWITCH, .adminKey = "failure-rules", .adminName = "failure-rules",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "the failure rules answer the requests they match"},
    {.element = "confirmClose", .type = SettingType::SWITCH, .defaultNumber = 1, .pageControl = ID_CONFIRM_CLOSE,
     .effect = SettingEffect::AT_ONCE, .description = "the settings window asks before the program ends"},
};
// Catches a row added on one side only (11 on both now). It compares counts, not order: two
// swapped rows still compile, and each setting would then be read under the other's name.
static_assert(std::size(ROWS) == ConfigSettings::ROW_COUNT);

// Reads the root from the view the rule is handed, so the rule judges the value in that view and
// not the one in a global record.
std::string rootOf(const SettingsView& settings)
{
    return settings.of(ConfigSettings::file()).getText(ConfigSettings::ROOT_DIR);
}

// A root that is not there, or that the server's user may not enter, is
// refused where it is given (the page, the admin command) rather than met
// by the next start. It is a rule, not the row's check, so that the start
// keeps its own message for a root that went away since.
constexpr SettingsRule RULES[] = {
    {.holds = [](const SettingsView& settings) { return SettingChecks::isEnterableFolder(rootOf(settings)); },
     .pageRefusal = [](const SettingsView&) -> std::string {
         // The page has one text for both cases, a missing folder and one that may not be entered;
         // the admin refusal below tells them apart.
         return "ルートディレクトリには存在し、サーバのユーザが入れるフォルダを指定して下さい。";
     },
     .adminRefusal = [](const SettingsView& settings) -> std::string {
         std::string shown;
         // When the path does not convert, the text is shown as it was given, so the message still
         // names the folder.
         if (!win32::toLinuxPath(rootOf(settings), shown)) shown = rootOf(settings);
         // The rule fails both for a missing folder and for one that may not be entered. A folder
         // that exists can only have failed for the second reason, so this one test picks the
         // wording.
         const char* why = orva3::UtilityFile::isDirectory(rootOf(settings))
                               ? "the server's user may not enter the FTP root: "
                               : "the FTP root is no folder that exists: ";
         return why + shown;
     }},
};

}  // namespace

namespace ConfigSettings {

// The table is built at the first call, so a record constructed during static initialization finds
// it ready. The rule calls file() too, but only when it is run, so building the table from RULES
// does not re-enter this function.
const SettingsFile& file()
{
    // ROWS and RULES have static storage, so the table may refer to them for the whole run.
    static const SettingsFile table{.path = "\\cnf\\config.xml",
                                    .group = "config",
                                    .rows = ROWS,
                                    .rules = RULES,
                                    .keepsValuesAsRead = true,
                                    .required = true,
                                    .title = "the settings file"};
    return table;
}

}  // namespace ConfigSettings
