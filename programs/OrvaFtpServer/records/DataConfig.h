#pragma once
// The server's settings: port, program, data and root folders, the control
// and data time-outs (seconds), the connection limit and four switches, as
// the rows of config.xml's table (ConfigSettings.h). Stored unchecked. The
// text form lists className only.
//
// Threads: the global record is read by session threads (root folder,
// connection limit, failure switch) while the settings window sets fields on
// Apply. Every getter, setter, copy and assignment runs under DataLock, so a
// text is never copied while another thread assigns it.
#include <string>

#include "ConfigSettings.h"
#include "SettingsRecord.h"

class DataConfig : public SettingsRecord {
public:
    DataConfig() : SettingsRecord(ConfigSettings::file()) {}

    // A time-out in seconds as the milliseconds the server counts in; a
    // value past what an int holds is the largest one.
    static int toMilliseconds(int seconds);

    void setPort(int value) { setNumber(ConfigSettings::PORT, value); }
    int getPort() const { return getInt(ConfigSettings::PORT); }
    void setProgramDir(std::string value) { setText(ConfigSettings::PROGRAM_DIR, std::move(value)); }
    std::string getProgramDir() const { return getText(ConfigSettings::PROGRAM_DIR); }
    void setDataDir(std::string value) { setText(ConfigSettings::DATA_DIR, std::move(value)); }
    std::string getDataDir() const { return getText(ConfigSettings::DATA_DIR); }
    void setRootDir(std::string value) { setText(ConfigSettings::ROOT_DIR, std::move(value)); }
    std::string getRootDir() const { return getText(ConfigSettings::ROOT_DIR); }
    void setControlTimeout(int value) { setNumber(ConfigSettings::CONTROL_TIMEOUT, value); }
    int getControlTimeout() const { return getInt(ConfigSettings::CONTROL_TIMEOUT); }
    void setDataTimeout(int value) { setNumber(ConfigSettings::DATA_TIMEOUT, value); }
    int getDataTimeout() const { return getInt(ConfigSettings::DATA_TIMEOUT); }
    void setUserNumber(int value) { setNumber(ConfigSettings::USER_NUMBER, value); }
    int getUserNumber() const { return getInt(ConfigSettings::USER_NUMBER); }
    void setInitStart(bool value) { setOn(ConfigSettings::INIT_START, value); }
    bool isInitStart() const { return isOn(ConfigSettings::INIT_START); }
    void setInitTaskIn(bool value) { setOn(ConfigSettings::INIT_TASK_IN, value); }
    bool isInitTaskIn() const { return isOn(ConfigSettings::INIT_TASK_IN); }
    void setFailure(bool value) { setOn(ConfigSettings::IS_FAILURE, value); }
    bool isFailure() const { return isOn(ConfigSettings::IS_FAILURE); }
    void setConfirmClose(bool value) { setOn(ConfigSettings::CONFIRM_CLOSE, value); }
    bool isConfirmClose() const { return isOn(ConfigSettings::CONFIRM_CLOSE); }
};
