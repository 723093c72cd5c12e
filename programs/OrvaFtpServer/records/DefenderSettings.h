#pragma once
// defender.xml's table: how the server scores client addresses and bans
// them, the addresses it never scores, the sessions one address may hold at
// once, and the protection of an account against guesses from many
// addresses (the record is DataDefender; the defender itself is in
// programs/OrvaFtpServer/defender). Every row is the site's and is taken at
// once by a reload. A value out of its range reads as its default.
#include "SettingsFile.h"

namespace DefenderSettings {

enum Row {
    ENABLED,
    WINDOW,
    THRESHOLD,
    WEIGHT_FAILED_LOGIN,
    WEIGHT_NO_LOGIN,
    WEIGHT_LINE_BOUND,
    WEIGHT_RULE,
    WEIGHT_TLS,
    WEIGHT_KEY_PROBE,
    BAN_TIMES,
    BAN_MEMORY,
    IPV6_PREFIX,
    ALLOW_LIST,
    PER_ADDRESS_LIMIT,
    ACCOUNT_FAILURES,
    ACCOUNT_WINDOW,
    ACCOUNT_LOCK_TIME,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace DefenderSettings
