#pragma once
// What the server does for every account, as the rows of accounts.xml's
// table (AccountSettings.h): whether a login makes a missing home folder.
//
// Threads: every getter, setter, copy and assignment runs under DataLock.
#include "AccountSettings.h"
#include "SettingsRecord.h"

class DataAccountSettings : public SettingsRecord {
public:
    DataAccountSettings() : SettingsRecord(AccountSettings::file()) {}

    void setMakeHomeAtLogin(bool value) { setOn(AccountSettings::MAKE_HOME_AT_LOGIN, value); }
    bool isMakeHomeAtLogin() const { return isOn(AccountSettings::MAKE_HOME_AT_LOGIN); }
};
