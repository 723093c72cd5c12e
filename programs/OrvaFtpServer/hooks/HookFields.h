#pragma once
// One hook as rows of a settings table (SettingRow.h): the events it takes,
// the account and path it is limited to, its action (a command run without
// a shell, or an HTTPS POST), whether it is a pre-hook that may refuse, its
// time-out and what a time-out means, its retries and their waits, the URL's certificate
// check and the file of its signature's secret. The hooks file
// (HooksFile.h) holds one hook element a hook, each with these elements;
// orva-ftpd-admin's "hooks add" takes the rows' keys as its options.
#include "../records/SettingsFile.h"

namespace HookFields {

enum Row {
    ID,
    EVENTS,
    ACCOUNT,
    PATH,
    COMMAND,
    URL,
    PRE,
    TIMEOUT,
    ON_TIMEOUT,
    RETRIES,
    INSECURE,
    SECRET_FILE,
    RETRY_WAIT,
    RETRY_WAIT_LIMIT,
    RETRY_FOR,
    // How often the hook was written (RecordVersions.h): 1 when added, 0
    // in a file edited by hand without it; no option of an editor's.
    VERSION,
    ROW_COUNT
};

// The table: group "hook", no file of its own (HooksFile writes many).
const SettingsFile& table();

constexpr long long DEFAULT_TIMEOUT = 30;
constexpr long long MAX_TIMEOUT = 3600;
// A delivery that fails is tried again after RETRY_WAIT seconds, then
// after twice as long each time, never longer than RETRY_WAIT_LIMIT, until
// RETRY_FOR seconds have passed since its event (or since it was
// replayed); then it is a dead letter. RETRIES, when not 0, also bounds
// the tries by their count. The defaults ride out a receiver away for a
// day, whatever its tries.
constexpr long long DEFAULT_RETRIES = 0;
constexpr long long MAX_RETRIES = 1000;
constexpr long long DEFAULT_RETRY_FOR = 86400;
constexpr long long MAX_RETRY_FOR = 30 * 86400;
// The retries' defaults of the releases before RETRY_FOR: a hooks file
// without retryFor that holds one of these has them as that release's
// default, not as a count somebody chose.
constexpr long long EARLIER_DEFAULT_RETRIES[] = {3, 10};
constexpr long long DEFAULT_RETRY_WAIT = 1;
constexpr long long DEFAULT_RETRY_WAIT_LIMIT = 300;
constexpr long long MAX_RETRY_WAIT = 86400;

}  // namespace HookFields
