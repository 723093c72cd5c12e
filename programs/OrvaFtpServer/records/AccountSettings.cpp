/*
 * Describes the account settings file as a constant table of rows, which file() hands out by
 * reference.
 */
#include "AccountSettings.h"

#include <iterator>

namespace {

constexpr SettingRow ROWS[] = {
    {.element = "makeHomeAtLogin", .type = SettingType::SWITCH, .adminKey = "make-home",
     .adminName = "make-home", .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "a login whose home folder is missing makes it, owned by the server's user"},
};
// Stops the build when a row is added here without its Row enumerator, or the reverse.
static_assert(std::size(ROWS) == AccountSettings::ROW_COUNT);

}  // namespace

namespace AccountSettings {

const SettingsFile& file()
{
    static const SettingsFile table{
        .path = "\\cnf\\accounts.xml", .group = "accounts", .rows = ROWS, .title = "the account settings file"};
    return table;
}

}  // namespace AccountSettings
