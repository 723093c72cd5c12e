#pragma once
// The defender's settings as the rows of defender.xml's table
// (DefenderSettings.h). The defaults hold one address to fewer than 100
// password guesses an hour: 20 points in an hour ban it, a failed login is
// one point and a session that ends without a login another, and the bans
// last 15 minutes, an hour, then a day (a repeat within a week of the last
// ban's end takes the next time). Loopback is never scored (a local proxy
// or monitor would otherwise ban every client behind it).
//
// Threads: every getter, setter, copy and assignment runs under DataLock.
#include "DefenderSettings.h"
#include "SettingsRecord.h"

class DataDefender : public SettingsRecord {
public:
    static constexpr int DEFAULT_WINDOW = 3600;
    static constexpr int DEFAULT_THRESHOLD = 20;
    static constexpr int DEFAULT_WEIGHT_FAILED_LOGIN = 1;
    static constexpr int DEFAULT_WEIGHT_NO_LOGIN = 1;
    static constexpr int DEFAULT_WEIGHT_LINE_BOUND = 5;
    static constexpr int DEFAULT_WEIGHT_RULE = 2;
    static constexpr int DEFAULT_WEIGHT_TLS = 1;
    static constexpr int DEFAULT_WEIGHT_KEY_PROBE = 1;
    static constexpr const char* DEFAULT_BAN_TIMES = "900, 3600, 86400";
    static constexpr int DEFAULT_BAN_MEMORY = 7 * 86400;
    static constexpr int DEFAULT_IPV6_PREFIX = 64;
    static constexpr const char* DEFAULT_ALLOW_LIST = "127.0.0.1, ::1";
    static constexpr int DEFAULT_PER_ADDRESS_LIMIT = 10;
    static constexpr int DEFAULT_ACCOUNT_WINDOW = 600;
    static constexpr int DEFAULT_ACCOUNT_LOCK_TIME = 900;

    DataDefender() : SettingsRecord(DefenderSettings::file()) {}

    bool isEnabled() const { return isOn(DefenderSettings::ENABLED); }
    void setEnabled(bool value) { setOn(DefenderSettings::ENABLED, value); }
};
