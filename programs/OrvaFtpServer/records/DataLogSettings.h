#pragma once
// How much log the server keeps, and how fast clients may fill it, as the
// rows of log.xml's table (LogSettings.h): the rolling log's file size
// (bytes) and number of older files kept beside it, the same two for the
// security log (the records the log is kept for: logins, refusals, rule
// hits, the administrator's actions), and the records a second one
// account's sessions, or all sessions before their login together, may
// write (0: no bound; see RecordBound), the level of the records kept, and
// the transfer log's format (off, xferlog, json), the logs' encoding
// (Shift_JIS or UTF-8) and the transfer log's size and older files, and the
// hooks' queue bound.
// config.xml keeps its format. Read at
// the start; the bounds are taken again at a reload, the files' sizes at the
// next start.
//
// Logins: how many accounts' verified passwords the server keeps, and for
// how many seconds (VerifiedPasswords; 0 for either keeps none), taken at
// the start and at a reload.
//
// The defaults keep 110 MB of log (10 MB, ten older files). The records a
// second bound every scope, any number of addresses together: at 50 a
// second (a minute's worth at once), 110 MB of log and as much security log
// last for hours of any one flood. Without the bound one address made some
// 48,000 records a second. What one address may do besides is the
// defender's (DataDefender.h): it bans an address that keeps failing.
//
// Threads: every getter, setter, copy and assignment runs under DataLock.
#include "LogSettings.h"
#include "SettingsRecord.h"

class DataLogSettings : public SettingsRecord {
public:
    static constexpr int DEFAULT_FILE_SIZE = 10 * 1024 * 1024;
    static constexpr int DEFAULT_BACKUP_COUNT = 10;
    static constexpr int DEFAULT_SECURITY_FILE_SIZE = 10 * 1024 * 1024;
    static constexpr int DEFAULT_SECURITY_BACKUP_COUNT = 10;
    static constexpr int DEFAULT_RECORDS_PER_SECOND = 50;
    static constexpr int DEFAULT_VERIFIED_PASSWORDS = 1000;
    static constexpr int DEFAULT_VERIFIED_SECONDS = 900;
    static constexpr int DEFAULT_TRANSFER_LOG_FILE_SIZE = 10 * 1024 * 1024;
    static constexpr int DEFAULT_TRANSFER_LOG_FILES = 10;
    static constexpr int DEFAULT_HOOK_QUEUE_BOUND = 10000;
    static constexpr int MAX_HOOK_QUEUE_BOUND = 10000000;
    // What the Log page and the start accept.
    static constexpr int MIN_FILE_SIZE = 64 * 1024;
    static constexpr int MAX_FILE_SIZE = 1024 * 1024 * 1024;
    static constexpr int MAX_BACKUP_COUNT = 999;
    static constexpr int MAX_RECORDS_PER_SECOND = 100000;
    static constexpr int MAX_VERIFIED_PASSWORDS = 1000000;
    static constexpr int MAX_VERIFIED_SECONDS = 86400;

    DataLogSettings() : SettingsRecord(LogSettings::file()) {}

    void setFileSize(int value) { setNumber(LogSettings::FILE_SIZE, value); }
    int getFileSize() const { return getInt(LogSettings::FILE_SIZE); }
    void setBackupCount(int value) { setNumber(LogSettings::BACKUP_COUNT, value); }
    int getBackupCount() const { return getInt(LogSettings::BACKUP_COUNT); }
    void setSecurityFileSize(int value) { setNumber(LogSettings::SECURITY_FILE_SIZE, value); }
    int getSecurityFileSize() const { return getInt(LogSettings::SECURITY_FILE_SIZE); }
    void setSecurityBackupCount(int value) { setNumber(LogSettings::SECURITY_BACKUP_COUNT, value); }
    int getSecurityBackupCount() const { return getInt(LogSettings::SECURITY_BACKUP_COUNT); }
    void setRecordsPerSecond(int value) { setNumber(LogSettings::RECORDS_PER_SECOND, value); }
    int getRecordsPerSecond() const { return getInt(LogSettings::RECORDS_PER_SECOND); }
    void setVerifiedPasswords(int value) { setNumber(LogSettings::VERIFIED_PASSWORDS, value); }
    int getVerifiedPasswords() const { return getInt(LogSettings::VERIFIED_PASSWORDS); }
    void setVerifiedSeconds(int value) { setNumber(LogSettings::VERIFIED_SECONDS, value); }
    int getVerifiedSeconds() const { return getInt(LogSettings::VERIFIED_SECONDS); }
    // "TRACE" ... "FATAL"; empty until the read completed it.
    void setLevel(std::string value) { setText(LogSettings::LEVEL, std::move(value)); }
    std::string getLevel() const { return getText(LogSettings::LEVEL); }
    void setTransferLogFormat(std::string value) { setText(LogSettings::TRANSFER_LOG_FORMAT, std::move(value)); }
    std::string getTransferLogFormat() const { return getText(LogSettings::TRANSFER_LOG_FORMAT); }
    // "shift_jis" or "utf-8".
    void setLogEncoding(std::string value) { setText(LogSettings::LOG_ENCODING, std::move(value)); }
    std::string getLogEncoding() const { return getText(LogSettings::LOG_ENCODING); }
    bool isLogUtf8() const { return getLogEncoding() == LogSettings::LOG_ENCODING_UTF8; }
    void setTransferLogFileSize(int value) { setNumber(LogSettings::TRANSFER_LOG_FILE_SIZE, value); }
    int getTransferLogFileSize() const { return getInt(LogSettings::TRANSFER_LOG_FILE_SIZE); }
    void setTransferLogFiles(int value) { setNumber(LogSettings::TRANSFER_LOG_FILES, value); }
    int getTransferLogFiles() const { return getInt(LogSettings::TRANSFER_LOG_FILES); }
    void setHookQueueBound(int value) { setNumber(LogSettings::HOOK_QUEUE_BOUND, value); }
    int getHookQueueBound() const { return getInt(LogSettings::HOOK_QUEUE_BOUND); }
};
