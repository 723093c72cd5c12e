/*
 * Holds the log settings as integers guarded by one shared lock. An operation that touches several
 * fields keeps the lock for all of them, so a copy is a consistent set, while two getter calls in
 * a row may straddle a change. Storing a value and bringing it into range are separate steps;
 * limit() does the second.
 */
#include "DataLogSettings.h"

#include <algorithm>

#include "DataLock.h"

DataLogSettings::DataLogSettings()
    : fileSize_(DEFAULT_FILE_SIZE), backupCount_(DEFAULT_BACKUP_COUNT), loginlessPerMinute_(DEFAULT_LOGINLESS_PER_MINUTE),
      securityFileSize_(DEFAULT_SECURITY_FILE_SIZE), securityBackupCount_(DEFAULT_SECURITY_BACKUP_COUNT),
      recordsPerSecond_(DEFAULT_RECORDS_PER_SECOND)
{
}

// The fields are filled by the assignment operator, which takes the lock; copying them in the
// initialiser list would read other without it.
DataLogSettings::DataLogSettings(const DataLogSettings& other) : orva3::Object(other), orva3::data::Data(other)
{
    *this = other;
}

DataLogSettings& DataLogSettings::operator=(const DataLogSettings& other)
{
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        fileSize_ = other.fileSize_;
        backupCount_ = other.backupCount_;
        loginlessPerMinute_ = other.loginlessPerMinute_;
        securityFileSize_ = other.securityFileSize_;
        securityBackupCount_ = other.securityBackupCount_;
        recordsPerSecond_ = other.recordsPerSecond_;
    }
    return *this;
}

DataLogSettings::~DataLogSettings() {}

void DataLogSettings::clear()
{
    DataLock::Guard guard(DataLock::get());
    fileSize_ = DEFAULT_FILE_SIZE;
    backupCount_ = DEFAULT_BACKUP_COUNT;
    loginlessPerMinute_ = DEFAULT_LOGINLESS_PER_MINUTE;
    securityFileSize_ = DEFAULT_SECURITY_FILE_SIZE;
    securityBackupCount_ = DEFAULT_SECURITY_BACKUP_COUNT;
    recordsPerSecond_ = DEFAULT_RECORDS_PER_SECOND;
}

void DataLogSettings::limit()
{
    DataLock::Guard guard(DataLock::get());
    // A size of 1000 becomes 65536 (64 * 1024) and 2000000000 becomes 1073741824; a size within
    // the range stays as it is.
    fileSize_ = std::clamp(fileSize_, MIN_FILE_SIZE, MAX_FILE_SIZE);
    // The lower bound is 1, not 0, so 0 becomes 1, and 5000 becomes 999.
    backupCount_ = std::clamp(backupCount_, 1, MAX_BACKUP_COUNT);
    loginlessPerMinute_ = std::clamp(loginlessPerMinute_, 0, MAX_LOGINLESS_PER_MINUTE);
    securityFileSize_ = std::clamp(securityFileSize_, MIN_FILE_SIZE, MAX_FILE_SIZE);
    securityBackupCount_ = std::clamp(securityBackupCount_, 1, MAX_BACKUP_COUNT);
    // 0 lies within the range and stays, as it means no bound; a negative value such as -5 also
    // ends as 0, and so as no bound.
    recordsPerSecond_ = std::clamp(recordsPerSecond_, 0, MAX_RECORDS_PER_SECOND);
}

// The macro is given only the field, so it finds the new value by the parameter's name; the
// parameter has to stay called value.
void DataLogSettings::setFileSize(int value) { LOCKED_SET(fileSize_); }
int DataLogSettings::getFileSize() const { LOCKED_GET(fileSize_); }
void DataLogSettings::setBackupCount(int value) { LOCKED_SET(backupCount_); }
int DataLogSettings::getBackupCount() const { LOCKED_GET(backupCount_); }
void DataLogSettings::setLoginlessPerMinute(int value) { LOCKED_SET(loginlessPerMinute_); }
int DataLogSettings::getLoginlessPerMinute() const { LOCKED_GET(loginlessPerMinute_); }
void DataLogSettings::setSecurityFileSize(int value) { LOCKED_SET(securityFileSize_); }
int DataLogSettings::getSecurityFileSize() const { LOCKED_GET(securityFileSize_); }
void DataLogSettings::setSecurityBackupCount(int value) { LOCKED_SET(securityBackupCount_); }
int DataLogSettings::getSecurityBackupCount() const { LOCKED_GET(securityBackupCount_); }
void DataLogSettings::setRecordsPerSecond(int value) { LOCKED_SET(recordsPerSecond_); }
int DataLogSettings::getRecordsPerSecond() const { LOCKED_GET(recordsPerSecond_); }
