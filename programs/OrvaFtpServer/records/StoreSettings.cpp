/*
 * Describes store.xml as data: a table of rows, a rule that spans two of them, and file(), which
 * hands out both in one SettingsFile. The rule reads its values back through file() and the
 * header's Row numbers, so the rows, the enum and the rule have to change together.
 */
#include "StoreSettings.h"

#include <iterator>

#include "SettingChecks.h"
#include "SettingsRecord.h"

using namespace StoreSettings;

namespace StoreSettings {

const char* const FILES = "files";
const char* const POSTGRESQL = "postgresql";
const char* const PASSWORD_VARIABLE = "ORVA_STORE_PASSWORD";

}  // namespace StoreSettings

namespace {

// The rows stand in the order of the Row enum: STORE is row 0, "store", and CACHE_AGE row 3,
// "cacheAge". The cache's age runs from 0 to 604800 seconds (seven days) and starts at 3600 (one
// hour).
constexpr SettingRow ROWS[] = {
    {.element = "store", .type = SettingType::CHOICE, .defaultText = "files", .choices = "files|postgresql",
     .adminKey = "store", .adminName = "the store",
     .description = "where accounts, failure rules and sessions live: the data folder's files, or a PostgreSQL "
                    "database shared by every server of the site"},
    {.element = "connection", .type = SettingType::TEXT, .adminKey = "store-connection",
     .adminName = "the store's connection string",
     .description = "the libpq connection string of the PostgreSQL store (host, dbname, user...); no password"},
    {.element = "passwordFile", .type = SettingType::PATH, .check = SettingChecks::isAbsolutePathOrEmpty,
     .checkText = "an absolute path or \"\"", .adminKey = "store-password-file",
     .adminName = "the store's password file",
     .description = "a file only the service's user may read, holding the database password; empty: the "
                    "environment's ORVA_STORE_PASSWORD, or none",
     .defaultNote = "\"\" (ORVA_STORE_PASSWORD, or no password)"},
    {.element = "cacheAge", .type = SettingType::NUMBER, .defaultNumber = 3600, .minimum = 0, .maximum = 604800,
     .unit = "seconds", .adminKey = "store-cache-age", .adminName = "the store's cache age (seconds)",
     .effect = SettingEffect::AT_ONCE,
     .description = "how long logins go on from the last records read while the store cannot be reached; "
                    "0: not at all"},
};
// Compares the counts alone: two rows swapped would still compile, and each would then be read
// under the other's number.
static_assert(std::size(ROWS) == ROW_COUNT);

constexpr SettingsRule RULES[] = {
    // A PostgreSQL store must say where it is.
    {.holds = [](const SettingsView& settings) {
         // With "files" the rule holds whatever the connection says; with "postgresql" it holds
         // only when the connection's text is not empty.
         const SettingsRecord& values = settings.of(StoreSettings::file());
         return values.getText(STORE) != POSTGRESQL || !values.getText(CONNECTION).empty();
     },
     .pageRefusal = [](const SettingsView&) -> std::string { return "the PostgreSQL store needs a connection string"; },
     .adminRefusal = [](const SettingsView&) -> std::string {
         return "the PostgreSQL store needs a connection string (store-connection CONNINFO)";
     }},
};

}  // namespace

namespace StoreSettings {

const SettingsFile& file()
{
    // Built at the first call and shared from then on, so the reference stays good for callers
    // that keep it.
    static const SettingsFile table{.path = "\\cnf\\store.xml",
                                    .group = "store",
                                    .rows = ROWS,
                                    .rules = RULES,
                                    .title = "the store settings file",
                                    .startRefusal = "ストアの設定ファイルを読み込めません。\r\n\r\npath=[%s]"};
    return table;
}

}  // namespace StoreSettings
