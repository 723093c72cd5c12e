/*
 * Describes one hook as a table of settings rows, each with its element name, type, bounds or
 * check function and the texts an administrator sees. The small predicates at the top are attached
 * to rows as their checks and get the candidate text. Three of them accept an empty text as "not
 * set", so a hook that has a URL but no command passes both checks. The finished table is handed
 * out by reference through HookFields::table(), and its rows stand in the order of the Row enum.
 */
#include "HookFields.h"

#include <iterator>

#include "orva3/session/Event.h"

namespace {

// The kind itself is thrown away: whether the lookup finds one is the whole answer, so the
// accepted names follow the session's own event names.
bool isEventName(const std::string& text)
{
    orva3::session::EventKind kind;
    return orva3::session::kindOfName(text, kind);
}

// A program is named by its absolute path: no shell and no search path
// decide which one runs.
bool isAbsoluteCommand(const std::string& text)
{
    // A NUL inside the text is refused because a C path ends there: "/bin/a", a NUL and "b" would
    // name "/bin/a" when run.
    return text.empty() || (text[0] == '/' && text.find('\0') == std::string::npos);
}

// Events leave for HTTPS only: an event names accounts and files.
bool isHttpsUrl(const std::string& text)
{
    if (text.empty()) return true;
    if (text.compare(0, 8, "https://") != 0 || text.size() == 8) return false;
    // Spaces, control characters, DEL and bytes beyond ASCII are refused, so a line end cannot get
    // into the URL; such characters must be given percent-encoded.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// Looks at the first character alone. Whether the file exists and who may read it is settled when
// the secret is read (HookAction::readSecret), so a hook can be set up before its secret file.
bool isAbsolutePath(const std::string& text)
{
    return text.empty() || text[0] == '/';
}

// A new row goes at the same place here as its name in the Row enum, before ROW_COUNT. The choices
// are parted by "|", so the leading one in "|upload|login" makes the empty text a choice: a hook
// that runs after the event. The rows id and version carry no adminKey, since they are not options
// an editor sets. Limits and defaults that other code needs too come from the constants in
// HookFields.h, and a changed event name must also be changed in the events row's checkText.
constexpr SettingRow ROWS[] = {
    {.element = "id", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1000000000,
     .adminName = "the hook's number", .description = "the hook's number, as list shows it"},
    {.element = "events", .type = SettingType::LIST, .check = isEventName,
     .checkText = "login, login-failed, logout, upload, download, delete, rename, mkdir, rmdir, refused, ban",
     .adminKey = "events", .adminName = "the events",
     .description = "the events the hook takes, separated by commas"},
    {.element = "account", .adminKey = "account", .adminName = "the account",
     .description = "only the events of this account (empty: every account's)"},
    {.element = "path", .adminKey = "path", .adminName = "the path pattern",
     .description = "only the events whose path matches this pattern (* ? [...]; empty: any)"},
    {.element = "command", .check = isAbsoluteCommand, .checkText = "an absolute path",
     .adminKey = "command", .adminName = "the command",
     .description = "the program run, without a shell, the event in its environment and as JSON on its input"},
    {.element = "url", .check = isHttpsUrl, .checkText = "an https:// URL", .adminKey = "url",
     .adminName = "the URL", .description = "the HTTPS URL the event is posted to as JSON"},
    {.element = "pre", .type = SettingType::CHOICE, .choices = "|upload|login", .adminKey = "pre",
     .adminName = "the pre-hook's act",
     .description = "a pre-hook of an upload or a login, which may refuse it (empty: runs after the event)"},
    {.element = "timeout", .type = SettingType::NUMBER, .defaultNumber = HookFields::DEFAULT_TIMEOUT,
     .minimum = 1, .maximum = HookFields::MAX_TIMEOUT, .unit = "seconds", .adminKey = "timeout",
     .adminName = "the time-out (seconds)", .description = "seconds the action may take"},
    {.element = "onTimeout", .type = SettingType::CHOICE, .defaultText = "refuse", .choices = "refuse|allow",
     .adminKey = "on-timeout", .adminName = "what a pre-hook's time-out means",
     .description = "a pre-hook that times out refuses or allows"},
    {.element = "retries", .type = SettingType::NUMBER, .defaultNumber = HookFields::DEFAULT_RETRIES,
     .minimum = 0, .maximum = HookFields::MAX_RETRIES, .unit = "retries", .adminKey = "retries",
     .adminName = "the retries",
     .description = "a failed delivery (a POST, a command) is tried again at most this often within retryFor "
                    "(0: as often as retryFor allows), waiting longer each time; then it is kept as failed"},
    {.element = "insecure", .type = SettingType::SWITCH, .adminKey = "insecure",
     .adminName = "the URL's certificate unchecked",
     .description = "the URL's certificate is not checked"},
    {.element = "secretFile", .check = isAbsolutePath, .checkText = "an absolute path",
     .adminKey = "secret-file", .adminName = "the secret's file",
     .description = "the file (mode 0600) of the secret the POST is signed with (HMAC-SHA256)"},
    {.element = "retryWait", .type = SettingType::NUMBER, .defaultNumber = HookFields::DEFAULT_RETRY_WAIT,
     .minimum = 1, .maximum = HookFields::MAX_RETRY_WAIT, .unit = "seconds", .adminKey = "retry-wait",
     .adminName = "the first retry's wait (seconds)",
     .description = "seconds before a failed delivery's first retry; each next waits twice as long"},
    {.element = "retryWaitLimit", .type = SettingType::NUMBER, .defaultNumber = HookFields::DEFAULT_RETRY_WAIT_LIMIT,
     .minimum = 1, .maximum = HookFields::MAX_RETRY_WAIT, .unit = "seconds", .adminKey = "retry-wait-limit",
     .adminName = "the longest wait between retries (seconds)",
     .description = "the longest wait between two tries of a delivery"},
    {.element = "retryFor", .type = SettingType::NUMBER, .defaultNumber = HookFields::DEFAULT_RETRY_FOR,
     .minimum = 0, .maximum = HookFields::MAX_RETRY_FOR, .unit = "seconds", .adminKey = "retry-for",
     .adminName = "how long a failed delivery is tried again (seconds)",
     .description = "seconds after its event (or its replay) a failed delivery is still tried again; "
                    "then it is kept as failed (0: never tried again)"},
    {.element = "version", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1000000000,
     .adminName = "the hook's version",
     .description = "the hook's version, which a remove names to be sure nobody changed the hook since it was read"},
};
// Catches a row added on one side only. Two rows swapped keep the count and pass, so their order
// has to be checked by eye.
static_assert(std::size(ROWS) == HookFields::ROW_COUNT);

const SettingsFile TABLE = {.path = "\\cnf\\hooks.xml", .group = "hook", .rows = ROWS, .title = "hooks.xml"};

}  // namespace

// Gives the same object at each call, so a caller may keep the reference.
const SettingsFile& HookFields::table()
{
    return TABLE;
}
