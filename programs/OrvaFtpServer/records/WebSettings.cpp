/*
 * Describes web.xml's two settings as rows of a constant table and hands them out, with the file's
 * path, XML group and refusal text, as one SettingsFile object.
 */
#include "WebSettings.h"

#include <iterator>

#include "SettingChecks.h"

using namespace WebSettings;

namespace {

constexpr SettingRow ROWS[] = {
    {.element = "port", .type = SettingType::NUMBER, .minimum = 0, .maximum = 65535, .adminKey = "web-port",
     .adminName = "the HTTPS port", .effect = SettingEffect::NEXT_START,
     .description = "the port HTTPS (WebDAV below /dav/) is served on; 0: no HTTPS", .defaultNote = "0 (no HTTPS)"},
    {.element = "address", .type = SettingType::TEXT, .check = SettingChecks::isAddressOrEmpty,
     .checkText = "an IPv4 or IPv6 address or \"\"", .adminKey = "web-address", .adminName = "the HTTPS address",
     .adminRefusal = "the HTTPS address must be empty or an address of this host such as 192.0.2.10: %s",
     .effect = SettingEffect::NEXT_START,
     .description = "the one address the HTTPS port listens on; empty: the listen address",
     .defaultNote = "\"\" (the listen address)"},
};
// Only the number of rows is checked. Their order has to follow the Row enum by hand: PORT's row
// first, ADDRESS's second.
static_assert(std::size(ROWS) == ROW_COUNT);

}  // namespace

namespace WebSettings {

const SettingsFile& file()
{
    // Built on the first call and then shared: each caller gets a reference to the same object.
    static const SettingsFile table{.path = "\\cnf\\web.xml",
                                    .group = "web",
                                    .rows = ROWS,
                                    .title = "the HTTPS settings file",
                                    .startRefusal = "HTTPSの設定ファイルを読み込めません。\r\n\r\npath=[%s]"};
    return table;
}

}  // namespace WebSettings
