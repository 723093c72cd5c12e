/*
 * Describes the settings of cnf\network.xml as a constant table: one row a setting, with its type,
 * range or check, texts and the moment a change takes effect. Rows hold what can be judged from
 * one value alone; the rules after them hold what must agree between values, and read those values
 * through a SettingsView. Two rules also look at the server's port, which belongs to
 * ConfigSettings' table, so they span two files. The header's Row values are the positions in the
 * table, and file() hands out the one table that joins rows and rules.
 */
#include "NetworkSettings.h"

#include <iterator>

#include "CommandId.h"
#include "ConfigSettings.h"
#include "DataNetwork.h"
#include "NetworkCheck.h"
#include "SettingChecks.h"
#include "SettingsRecord.h"
#include "orva3/UtilityFormat.h"

using namespace CommandId;
using namespace NetworkSettings;

namespace {

// The limits in KiB/s: 0 (none) to 4 GiB/s less one KiB, so that bytes a
// second still fit a signed 32-bit count.
constexpr SettingRow limit(const char* element, const char* key, const char* adminName, int control,
                           const char* pageRefusal, SettingGroup group, const char* description)
{
    // The group is a parameter because the limits differ in it: the two session limits are the
    // site's, while the limit shared by the whole server is the machine's. The effect is the same
    // for the three of them, so it is fixed here. Designated initializers must follow the order in
    // which SettingRow declares its members, or this does not compile.
    return {.element = element, .type = SettingType::NUMBER, .minimum = 0, .maximum = NetworkCheck::LIMIT_MAX,
            .unit = "KiB/s", .adminKey = key, .adminName = adminName, .pageControl = control,
            .pageRefusal = pageRefusal, .effect = SettingEffect::NEXT_TRANSFER, .group = group,
            .description = description};
}

// Builds a port's row with the shared range 1-65535, so a port row cannot drift from what
// NetworkCheck::isPort accepts in the rules below. No group is taken: these rows keep SettingRow's
// own default for it. The API's and the console's ports pass control 0 and an empty page refusal,
// where the others pass a control's ID and a text.
constexpr SettingRow port(const char* element, int defaultPort, const char* key, const char* adminName, int control,
                          const char* pageRefusal, SettingEffect effect, const char* description)
{
    return {.element = element, .type = SettingType::NUMBER, .defaultNumber = defaultPort,
            .minimum = NetworkCheck::PORT_MIN, .maximum = NetworkCheck::PORT_MAX, .adminKey = key,
            .adminName = adminName, .pageControl = control, .pageRefusal = pageRefusal, .effect = effect,
            .description = description};
}

// Shared by both ends of the range, and about one value only: each end must be a number from 1 to
// 65535. Ends in the wrong order are refused with the first rule's own text.
const char* const PASSIVE_RANGE_REFUSAL = "パッシブポート範囲には1から65535までの数値を指定して下さい。";

// The order must be that of enum Row in the header, since the rules fetch values by those numbers:
// PASSIVE_PORT_FIRST is 1 and so means the second row here. A new setting needs its row and its
// enum value at the same position. The token hash's row has no adminKey, unlike the rows around
// it; its description names the command that makes the token.
constexpr SettingRow ROWS[] = {
    {.element = "utf8Names", .type = SettingType::SWITCH, .defaultNumber = 1, .adminKey = "utf8-names",
     .adminName = "utf8-names", .pageControl = ID_UTF8_NAMES, .effect = SettingEffect::NEXT_SESSION,
     .group = SettingGroup::SITE, .description = "names on the wire are UTF-8 for a session that does not say"},
    port("passivePortFirst", DataNetwork::DEFAULT_PASSIVE_PORT_FIRST, "passive-port-first", "the first passive port",
         ID_PASSIVE_FIRST_BOX, PASSIVE_RANGE_REFUSAL, SettingEffect::NEXT_SESSION,
         "the lowest port a passive data connection listens on"),
    port("passivePortLast", DataNetwork::DEFAULT_PASSIVE_PORT_LAST, "passive-port-last", "the last passive port",
         ID_PASSIVE_LAST_BOX, PASSIVE_RANGE_REFUSAL, SettingEffect::NEXT_SESSION,
         "the highest port a passive data connection listens on"),
    {.element = "passiveAddress", .type = SettingType::TEXT, .check = SettingChecks::isIpv4OrEmpty,
     .checkText = "an IPv4 address or \"\"", .adminKey = "passive-address", .adminName = "the passive address",
     .adminRefusal = "the passive address must be empty or an IPv4 address such as 203.0.113.7: %s",
     .pageControl = ID_PASSIVE_ADDRESS_BOX,
     .pageRefusal = "パッシブ応答のアドレスには空欄またはIPv4アドレス（例：203.0.113.7）を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .description = "the address PASV names; empty: the connection's own",
     .defaultNote = "\"\" (the control connection's own address)"},
    limit("downloadLimit", "download-limit", "the download limit (KiB/s, 0: none)", ID_DOWNLOAD_LIMIT_BOX,
          "ダウンロードの速度制限には0から4194303までの数値を指定して下さい。", SettingGroup::SITE,
          "what one session's downloads may take; 0: no limit"),
    limit("uploadLimit", "upload-limit", "the upload limit (KiB/s, 0: none)", ID_UPLOAD_LIMIT_BOX,
          "アップロードの速度制限には0から4194303までの数値を指定して下さい。", SettingGroup::SITE,
          "what one session's uploads may take; 0: no limit"),
    limit("serverLimit", "server-limit", "the server's limit (KiB/s, 0: none)", ID_SERVER_LIMIT_BOX,
          "サーバ全体の速度制限には0から4194303までの数値を指定して下さい。", SettingGroup::MACHINE,
          "what all transfers of the server share; 0: no limit"),
    {.element = "implicitTlsEnabled", .type = SettingType::SWITCH, .adminKey = "implicit-tls",
     .adminName = "implicit-tls", .pageControl = ID_IMPLICIT_ENABLE,
     .description = "a second port where TLS begins at once (implicit FTPS)"},
    port("implicitTlsPort", DataNetwork::DEFAULT_IMPLICIT_TLS_PORT, "implicit-tls-port", "the implicit FTPS port",
         ID_IMPLICIT_PORT_BOX, "暗黙のFTPSのポートには1から65535までの数値を指定して下さい。",
         SettingEffect::NEXT_START, "the implicit FTPS port"),
    {.element = "apiTcpEnabled", .type = SettingType::SWITCH, .adminKey = "api-tcp", .adminName = "api-tcp",
     .description = "the admin API also on TCP, under TLS with a bearer token (orva-ftpd-admin api-token)"},
    {.element = "apiTcpAddress", .type = SettingType::TEXT, .check = SettingChecks::isIpv4OrEmpty,
     .checkText = "an IPv4 address or \"\"", .adminKey = "api-tcp-address", .adminName = "the admin API's address",
     .adminRefusal = "the admin API's address must be empty or an IPv4 address such as 192.0.2.7: %s",
     .description = "the address the admin API's TCP listener listens on; empty: every address",
     .defaultNote = "\"\" (every address)"},
    port("apiTcpPort", DataNetwork::DEFAULT_API_TCP_PORT, "api-tcp-port", "the admin API's TCP port", 0, "",
         SettingEffect::NEXT_START, "the admin API's TCP port"),
    {.element = "apiTokenHash", .type = SettingType::TEXT, .check = SettingChecks::isSha256HexOrEmpty,
     .checkText = "64 hexadecimal digits or \"\"",
     .description = "the SHA-256 of the admin API's bearer token (orva-ftpd-admin api-token makes one)"},
    {.element = "listenAddress", .type = SettingType::TEXT, .check = SettingChecks::isAddressOrEmpty,
     .checkText = "an IPv4 or IPv6 address or \"\"", .adminKey = "listen-address",
     .adminName = "the listen address",
     .adminRefusal = "the listen address must be empty or an address of this host such as 192.0.2.10: %s",
     .effect = SettingEffect::NEXT_START,
     .description = "the one address the ports and passive listeners listen on; empty: every address",
     .defaultNote = "\"\" (every address)"},
    {.element = "proxyTrusted", .type = SettingType::LIST, .check = SettingChecks::isPrefix,
     .checkText = "addresses or prefixes such as 10.0.0.0/8, separated by commas", .adminKey = "proxy-trusted",
     .adminName = "the trusted proxies",
     .adminRefusal = "the trusted proxies must be addresses or prefixes (10.0.0.0/8, 2001:db8::/32): %s",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "balancers whose PROXY protocol header names the client; empty: PROXY protocol off",
     .defaultNote = "\"\" (PROXY protocol off)"},
    {.element = "proxyRequired", .type = SettingType::SWITCH, .defaultNumber = 1, .adminKey = "proxy-required",
     .adminName = "proxy-required", .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "a trusted proxy's connection without a PROXY protocol header is refused"},
    {.element = "drainSeconds", .type = SettingType::NUMBER, .defaultNumber = DataNetwork::DEFAULT_DRAIN_SECONDS,
     .minimum = 0, .maximum = 86400, .unit = "seconds", .adminKey = "drain-seconds",
     .adminName = "the drain time (seconds)", .effect = SettingEffect::AT_ONCE,
     .description = "how long a service told to stop lets its working sessions finish, greeting new sessions "
                    "with 421; 0: it stops at once"},
    {.element = "drainIdleSeconds", .type = SettingType::NUMBER,
     .defaultNumber = DataNetwork::DEFAULT_DRAIN_IDLE_SECONDS, .minimum = 0, .maximum = 3600, .unit = "seconds",
     .adminKey = "drain-idle-seconds", .adminName = "the drain's idle time (seconds)",
     .effect = SettingEffect::AT_ONCE,
     .description = "while a service drains, a session that has sent no command for this long is ended (421); "
                    "one at work is served on"},
    {.element = "proxyHeaderSeconds", .type = SettingType::NUMBER,
     .defaultNumber = DataNetwork::DEFAULT_PROXY_HEADER_SECONDS, .minimum = 1, .maximum = 3600, .unit = "seconds",
     .adminKey = "proxy-header-seconds", .adminName = "the PROXY header's time (seconds)",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "how long a trusted balancer's connection may take to send its whole PROXY protocol header"},
    {.element = "nodeName", .type = SettingType::TEXT, .check = SettingChecks::isNodeNameOrEmpty,
     .checkText = "letters, digits and . _ - @ : [ ] * (at most 100), or \"\"", .adminKey = "node-name",
     .adminName = "the node name",
     .adminRefusal = "the node name must be empty or at most 100 letters, digits and . _ - @ : [ ] * such as ftp1: %s",
     .effect = SettingEffect::NEXT_START,
     .description = "how this server is named among the servers of its site (the store's sessions, status, "
                    "metrics); empty: from the host's name, its machine id, the listen address and the port",
     .defaultNote = "\"\" (HOST-MACHINEID@ADDRESS:PORT)"},
    {.element = "consoleEnabled", .type = SettingType::SWITCH, .adminKey = "console", .adminName = "console",
     .description = "the web console, over HTTPS with the server's certificate (orva-ftpd-admin admin add "
                    "makes its administrators)"},
    {.element = "consoleAddress", .type = SettingType::TEXT, .check = SettingChecks::isIpv4OrEmpty,
     .checkText = "an IPv4 address or \"\"", .adminKey = "console-address", .adminName = "the web console's address",
     .adminRefusal = "the web console's address must be empty or an IPv4 address such as 192.0.2.7: %s",
     .description = "the address the web console listens on; empty: every address",
     .defaultNote = "\"\" (every address)"},
    port("consolePort", DataNetwork::DEFAULT_CONSOLE_PORT, "console-port", "the web console's port", 0, "",
         SettingEffect::NEXT_START, "the web console's HTTPS port"),
};
// Stops the build when a row is added to the table or to the enum alone. It compares counts only:
// two rows swapped still compile, and each name would then read the other's value.
static_assert(std::size(ROWS) == ROW_COUNT);

// The rules take their values from the view they are given, so they judge the values in that view
// and keep no state of their own. file() is called when a rule runs, not while its static table is
// being built, so the table may hold rules that refer back to it.
const SettingsRecord& network(const SettingsView& settings)
{
    return settings.of(NetworkSettings::file());
}

// The server's port is a row of another table, so a rule that uses this can stop holding through a
// change of either file.
long long mainPort(const SettingsView& settings)
{
    return settings.of(ConfigSettings::file()).getNumber(ConfigSettings::PORT);
}

// Each rule pairs a test with the words for its failure, one text for the settings page and one
// for the admin side. The lambdas capture nothing: all they know comes from the view. onlyWhen
// names the switch row a rule depends on, and resetOnRead the rows that go back to their defaults
// together.
constexpr SettingsRule RULES[] = {
    // The range's ends make one range; read from a file, a broken range is
    // the default range again, both ends.
    {.holds = [](const SettingsView& settings) {
         const SettingsRecord& values = network(settings);
         const long long first = values.getNumber(PASSIVE_PORT_FIRST);
         const long long last = values.getNumber(PASSIVE_PORT_LAST);
         // Both ends must be ports and in order. 50000 to 50100 holds, 50000 to 50000 holds as a
         // range of one port, and 50100 to 50000 does not.
         return NetworkCheck::isPort(first) && NetworkCheck::isPort(last) && first <= last;
     },
     .pageRefusal = [](const SettingsView&) -> std::string {
         return "パッシブポート範囲の開始には終了以下のポートを指定して下さい。";
     },
     .adminRefusal = [](const SettingsView& settings) -> std::string {
         // Names both values, so that the one who set only one end sees the other it clashed with:
         // a first port of 50100 and a last of 50000 end the text with "(50100 > 50000)".
         const SettingsRecord& values = network(settings);
         return "the first passive port must not be above the last (" +
                std::to_string(values.getNumber(PASSIVE_PORT_FIRST)) + " > " +
                std::to_string(values.getNumber(PASSIVE_PORT_LAST)) + ")";
     },
     .resetOnRead = {PASSIVE_PORT_FIRST, PASSIVE_PORT_LAST}},
    // Two listeners cannot share one port.
    {.holds = [](const SettingsView& settings) {
         // With the server on port 21, an implicit port of 990 holds and 21 does not.
         return network(settings).getNumber(IMPLICIT_TLS_PORT) != mainPort(settings);
     },
     .pageRefusal = [](const SettingsView& settings) {
         // %d takes an int while mainPort() returns a long long, hence the cast; a port's range
         // fits an int.
         return orva3::UtilityFormat::format("暗黙のFTPSのポートにはサーバのポート(%d)と異なる番号を指定して下さい。",
                                             static_cast<int>(mainPort(settings)));
     },
     .adminRefusal = [](const SettingsView& settings) {
         return "the implicit FTPS port must differ from the server's port " + std::to_string(mainPort(settings));
     },
     .onlyWhen = IMPLICIT_TLS_ENABLED},
    {.holds = [](const SettingsView& settings) {
         // Only the numbers are compared, not the addresses: a console with an address of its own
         // still may not use the server's port number.
         return network(settings).getNumber(CONSOLE_PORT) != mainPort(settings);
     },
     .pageRefusal = [](const SettingsView& settings) {
         return orva3::UtilityFormat::format("Webコンソールのポートにはサーバのポート(%d)と異なる番号を指定して下さい。",
                                             static_cast<int>(mainPort(settings)));
     },
     .adminRefusal = [](const SettingsView& settings) {
         return "the web console's port must differ from the server's port " + std::to_string(mainPort(settings));
     },
     .onlyWhen = CONSOLE_ENABLED},
};

}  // namespace

namespace NetworkSettings {

// Returns the same object at every call, so its address can stand for the table: the views above
// are asked for a file's values by this very reference.
const SettingsFile& file()
{
    // Built at the first call, which C++ makes once even when several threads arrive together.
    // ROWS and RULES have static storage and so last as long as the table that is given them. The
    // %s in startRefusal is the place of the file's path.
    static const SettingsFile table{.path = "\\cnf\\network.xml",
                                    .group = "network",
                                    .rows = ROWS,
                                    .rules = RULES,
                                    .title = "the network settings file",
                                    .startRefusal = "ネットワークの設定ファイルを読み込めません。\r\n\r\npath=[%s]"};
    return table;
}

}  // namespace NetworkSettings
