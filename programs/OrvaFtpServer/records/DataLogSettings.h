#pragma once
// How much log the server keeps, and how fast one client address may open
// sessions that never log in, as the rows of log.xml's table
// (LogSettings.h): the rolling log's file size (bytes) and number of older
// files kept beside it, and the sessions per minute one address may begin
// without logging in (0: no limit). config.xml keeps its format. Read at
// the start; a change takes effect at the next start.
//
// The defaults keep 110 MB of log (10 MB, ten older files), and bound what
// one address that never logs in can write: a session ends after 50 lines
// (103 records of some 157 bytes), so 60 a minute make about 100 records
// (16 KB) a second, and pushing one record out of 110 MB takes it about two
// hours. Without the bound one address made some 48,000 records a second.
//
// Threads: every getter, setter, copy and assignment runs under DataLock.
#include "LogSettings.h"
#include "SettingsRecord.h"

class DataLogSettings : public SettingsRecord {
public:
    static constexpr int DEFAULT_FILE_SIZE = 10 * 1024 * 1024;
    static constexpr int DEFAULT_BACKUP_COUNT = 10;
    static constexpr int DEFAULT_LOGINLESS_PER_MINUTE = 60;
    // What the Log page and the start accept.
    static constexpr int MIN_FILE_SIZE = 64 * 1024;
    static constexpr int MAX_FILE_SIZE = 1024 * 1024 * 1024;
    static constexpr int MAX_BACKUP_COUNT = 999;
    static constexpr int MAX_LOGINLESS_PER_MINUTE = 6000;

    DataLogSettings() : SettingsRecord(LogSettings::file()) {}

    void setFileSize(int value) { setNumber(LogSettings::FILE_SIZE, value); }
    int getFileSize() const { return getInt(LogSettings::FILE_SIZE); }
    void setBackupCount(int value) { setNumber(LogSettings::BACKUP_COUNT, value); }
    int getBackupCount() const { return getInt(LogSettings::BACKUP_COUNT); }
    void setLoginlessPerMinute(int value) { setNumber(LogSettings::LOGINLESS_PER_MINUTE, value); }
    int getLoginlessPerMinute() const { return getInt(LogSettings::LOGINLESS_PER_MINUTE); }
};
