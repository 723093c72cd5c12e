/*
 * Builds the table behind defender.xml: one constant row per setting, joining the file's element
 * to its default, its range or check, its admin option, its control on the settings page and the
 * texts shown on a refusal. Two small helpers make the rows that count seconds or points, so those
 * share one shape; the other rows are written out in full. A row is known by its position, which
 * has to equal its value in the header's Row enum. Callers reach the table only through file(),
 * which hands out one shared object that stays unchanged while the program runs.
 */
#include "DefenderSettings.h"

#include <iterator>

#include "CommandId.h"
#include "DataDefender.h"
#include "SettingChecks.h"

using namespace CommandId;

namespace {

// Seconds in a day, for upper bounds that read as days: 7 * DAY is 604800 and 365 * DAY is
// 31536000. The page's refusal texts spell these products out as digits, so a changed bound needs
// its text changed too.
constexpr long long DAY = 86400;

// Makes a number row counted in seconds, judged by its bounds alone since it names no check
// function. The default, the minimum and the maximum are three neighbouring arguments of one type,
// so a swapped pair still compiles; keep them in that order. Being constexpr, it lets ROWS stay a
// compile-time constant.
constexpr SettingRow seconds(const char* element, long long value, long long minimum, long long maximum,
                             const char* key, const char* adminName, int control, const char* pageRefusal,
                             const char* description)
{
    // Designated initialisers must follow the order in which SettingRow declares its members, and
    // a member not named here keeps its default.
    return {.element = element, .type = SettingType::NUMBER, .defaultNumber = value, .minimum = minimum,
            .maximum = maximum, .unit = "seconds", .adminKey = key, .adminName = adminName,
            .pageControl = control, .pageRefusal = pageRefusal, .effect = SettingEffect::AT_ONCE,
            .group = SettingGroup::SITE, .description = description};
}

// Makes a row for the points one kind of event costs. The range is fixed at 0 to 1000 for all of
// them, and each caller's page refusal names that same range, so a new limit means editing those
// texts as well. A weight of 0 is valid and adds nothing to a score, while the threshold row
// starts at 1.
constexpr SettingRow weight(const char* element, long long value, const char* key, const char* adminName, int control,
                            const char* pageRefusal, const char* description)
{
    return {.element = element, .type = SettingType::NUMBER, .defaultNumber = value, .minimum = 0, .maximum = 1000,
            .unit = "points", .adminKey = key, .adminName = adminName, .pageControl = control,
            .pageRefusal = pageRefusal, .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
            .description = description};
}

// The rows stand in the order of the Row enum: a new setting goes to the same place in both.
// Defaults come from DataDefender, except for the switch, which is on, and accountFailures, whose
// 0 means that accounts are never locked until a site sets a number; the two account rows after it
// matter only then. perAddressLimit is the one row that waits for the next session, the others act
// at once. In banTimes the position counts: with "60,300" the first ban lasts 60 seconds, the
// second 300 and each later repeat 300 again.
constexpr SettingRow ROWS[] = {
    {.element = "enabled", .type = SettingType::SWITCH, .defaultNumber = 1, .adminKey = "defender",
     .adminName = "the defender", .pageControl = ID_DEFENDER_ENABLE, .effect = SettingEffect::AT_ONCE,
     .group = SettingGroup::SITE, .description = "score client addresses and ban those past the threshold"},
    seconds("window", DataDefender::DEFAULT_WINDOW, 10, 7 * DAY, "defender-window", "the scoring window (seconds)",
            ID_DEFENDER_WINDOW_BOX, "集計時間には10から604800までの秒数を指定して下さい。",
            "seconds over which an address's points add up"),
    {.element = "threshold", .type = SettingType::NUMBER, .defaultNumber = DataDefender::DEFAULT_THRESHOLD,
     .minimum = 1, .maximum = 100000, .unit = "points", .adminKey = "defender-threshold",
     .adminName = "the points that ban an address", .pageControl = ID_DEFENDER_THRESHOLD_BOX,
     .pageRefusal = "しきい値には1から100000までの点数を指定して下さい。", .effect = SettingEffect::AT_ONCE,
     .group = SettingGroup::SITE, .description = "points within the window that ban an address"},
    weight("weightFailedLogin", DataDefender::DEFAULT_WEIGHT_FAILED_LOGIN, "defender-weight-login",
           "the points of a failed login", ID_DEFENDER_WEIGHT_LOGIN_BOX,
           "ログイン失敗の点数には0から1000までの数を指定して下さい。", "points of a failed login"),
    weight("weightNoLogin", DataDefender::DEFAULT_WEIGHT_NO_LOGIN, "defender-weight-no-login",
           "the points of a session without a login", ID_DEFENDER_WEIGHT_NO_LOGIN_BOX,
           "未ログイン切断の点数には0から1000までの数を指定して下さい。",
           "points of a session that ends without a login"),
    weight("weightLineBound", DataDefender::DEFAULT_WEIGHT_LINE_BOUND, "defender-weight-line-bound",
           "the points of the bound before login", ID_DEFENDER_WEIGHT_LINES_BOX,
           "コマンド数超過の点数には0から1000までの数を指定して下さい。",
           "points of a session cut for its lines before a login"),
    weight("weightRule", DataDefender::DEFAULT_WEIGHT_RULE, "defender-weight-rule",
           "the points of a failure rule's refusal", ID_DEFENDER_WEIGHT_RULE_BOX,
           "障害発生ルールの点数には0から1000までの数を指定して下さい。",
           "points of a request a failure rule refused (a reply of 400 or more, or none)"),
    weight("weightTls", DataDefender::DEFAULT_WEIGHT_TLS, "defender-weight-tls", "the points of a failed handshake",
           ID_DEFENDER_WEIGHT_TLS_BOX, "TLS失敗の点数には0から1000までの数を指定して下さい。",
           "points of a TLS handshake that failed"),
    weight("weightKeyProbe", DataDefender::DEFAULT_WEIGHT_KEY_PROBE, "defender-weight-key-probe",
           "the points of a key offered and not taken", ID_DEFENDER_WEIGHT_KEY_PROBE_BOX,
           "鍵の試行の点数には0から1000までの数を指定して下さい。",
           "points of a public key an SFTP client offered that the account does not take"),
    {.element = "banTimes", .type = SettingType::LIST, .defaultText = DataDefender::DEFAULT_BAN_TIMES,
     .check = SettingChecks::isBanSeconds, .checkText = "seconds 1-31536000, one per repeat",
     .adminKey = "defender-ban-times", .adminName = "the ban times",
     .adminRefusal = "the ban times are seconds from 1 to 31536000, separated by commas: %s",
     .pageControl = ID_DEFENDER_BAN_TIMES_BOX,
     .pageRefusal = "遮断時間には1から31536000までの秒数をカンマで区切って指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "seconds of the first ban, of the second, ...; the last holds for every later one"},
    seconds("banMemory", DataDefender::DEFAULT_BAN_MEMORY, 0, 365 * DAY, "defender-ban-memory",
            "how long a ban counts as a repeat (seconds)", ID_DEFENDER_MEMORY_BOX,
            "再犯の記憶には0から31536000までの秒数を指定して下さい。",
            "seconds after a ban's end within which the next ban of the address takes the next time"),
    {.element = "ipv6Prefix", .type = SettingType::NUMBER, .defaultNumber = DataDefender::DEFAULT_IPV6_PREFIX,
     .minimum = 16, .maximum = 128, .unit = "bits", .adminKey = "defender-ipv6-prefix",
     .adminName = "the IPv6 prefix scored as one address", .pageControl = ID_DEFENDER_IPV6_BOX,
     .pageRefusal = "IPv6のプレフィックス長には16から128までの数を指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "an IPv6 client counts by the prefix of this length (one host or site holds a /64 whole)"},
    {.element = "allowList", .type = SettingType::LIST, .defaultText = DataDefender::DEFAULT_ALLOW_LIST,
     .check = SettingChecks::isPrefix, .checkText = "IPv4 or IPv6 addresses and prefixes (192.0.2.0/24)",
     .adminKey = "defender-allow", .adminName = "the allow list",
     .adminRefusal = "the allow list holds addresses and prefixes (192.0.2.0/24, 2001:db8::/32): %s",
     .pageControl = ID_DEFENDER_ALLOW_BOX,
     .pageRefusal = "許可リストにはアドレスまたはプレフィックス(192.0.2.0/24)をカンマで区切って指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "addresses and prefixes never scored or banned"},
    {.element = "perAddressLimit", .type = SettingType::NUMBER,
     .defaultNumber = DataDefender::DEFAULT_PER_ADDRESS_LIMIT, .minimum = 0, .maximum = 100000, .unit = "sessions",
     .adminKey = "per-address-limit", .adminName = "the sessions of one address at once (0: no limit)",
     .pageControl = ID_DEFENDER_PER_ADDRESS_BOX,
     .pageRefusal = "アドレスごとの接続数には0から100000までの数を指定して下さい。",
     .effect = SettingEffect::NEXT_SESSION, .group = SettingGroup::SITE,
     .description = "sessions one address may hold at once, the next answered 421 (an IPv6 client by its prefix); "
                    "0: no limit"},
    {.element = "accountFailures", .type = SettingType::NUMBER, .defaultNumber = 0, .minimum = 0, .maximum = 100000,
     .unit = "failed logins", .adminKey = "account-lock-failures",
     .adminName = "the failed logins that lock an account (0: never)", .pageControl = ID_DEFENDER_ACCOUNT_BOX,
     .pageRefusal = "アカウント保護の失敗回数には0から100000までの数を指定して下さい。",
     .effect = SettingEffect::AT_ONCE, .group = SettingGroup::SITE,
     .description = "failed logins of one account from any addresses within its window that lock it; 0: never"},
    seconds("accountWindow", DataDefender::DEFAULT_ACCOUNT_WINDOW, 10, 7 * DAY, "account-lock-window",
            "the account's window (seconds)", ID_DEFENDER_ACCOUNT_WINDOW_BOX,
            "アカウント保護の集計時間には10から604800までの秒数を指定して下さい。",
            "seconds over which an account's failed logins add up"),
    seconds("accountLockTime", DataDefender::DEFAULT_ACCOUNT_LOCK_TIME, 1, 7 * DAY, "account-lock-time",
            "how long an account stays locked (seconds)", ID_DEFENDER_ACCOUNT_LOCK_BOX,
            "アカウント保護の停止時間には1から604800までの秒数を指定して下さい。",
            "seconds an account refuses every login, the right password too"),
};
// Stops the build when a row is added to the table or to the enum alone. It compares counts only:
// two rows in exchanged places still pass, and each would then be read under the other's name.
static_assert(std::size(ROWS) == DefenderSettings::ROW_COUNT);

}  // namespace

namespace DefenderSettings {

// The record and the table meet here: the returned reference stays valid until the program ends,
// so a caller may keep it.
const SettingsFile& file()
{
    // Built at the first call, which the language makes safe between threads, so code that runs
    // during another file's static initialisation finds it ready too. ROWS has static storage and
    // outlives each use of the table.
    static const SettingsFile table{
        .path = "\\cnf\\defender.xml", .group = "defender", .rows = ROWS, .title = "the defender's settings file"};
    return table;
}

}  // namespace DefenderSettings
