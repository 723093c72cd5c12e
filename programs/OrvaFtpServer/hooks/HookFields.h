#pragma once
// One hook as rows of a settings table (SettingRow.h): the events it takes,
// the account and path it is limited to, its action (a command run without
// a shell, or an HTTPS POST), whether it is a pre-hook that may refuse, its
// time-out and what a time-out means, its retries, the URL's certificate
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
    ROW_COUNT
};

// The table: group "hook", no file of its own (HooksFile writes many).
const SettingsFile& table();

constexpr long long DEFAULT_TIMEOUT = 30;
constexpr long long MAX_TIMEOUT = 3600;
constexpr long long DEFAULT_RETRIES = 3;
constexpr long long MAX_RETRIES = 10;

}  // namespace HookFields
