#include "DataLogSettings.h"

#include <algorithm>

#include "DataLock.h"

DataLogSettings::DataLogSettings()
    : fileSize_(DEFAULT_FILE_SIZE),
      backupCount_(DEFAULT_BACKUP_COUNT),
      loginlessPerMinute_(DEFAULT_LOGINLESS_PER_MINUTE),
      verifiedPasswords_(DEFAULT_VERIFIED_PASSWORDS),
      verifiedSeconds_(DEFAULT_VERIFIED_SECONDS)
{
}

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
        verifiedPasswords_ = other.verifiedPasswords_;
        verifiedSeconds_ = other.verifiedSeconds_;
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
    verifiedPasswords_ = DEFAULT_VERIFIED_PASSWORDS;
    verifiedSeconds_ = DEFAULT_VERIFIED_SECONDS;
}

void DataLogSettings::limit()
{
    DataLock::Guard guard(DataLock::get());
    fileSize_ = std::clamp(fileSize_, MIN_FILE_SIZE, MAX_FILE_SIZE);
    backupCount_ = std::clamp(backupCount_, 1, MAX_BACKUP_COUNT);
    loginlessPerMinute_ = std::clamp(loginlessPerMinute_, 0, MAX_LOGINLESS_PER_MINUTE);
    verifiedPasswords_ = std::clamp(verifiedPasswords_, 0, MAX_VERIFIED_PASSWORDS);
    verifiedSeconds_ = std::clamp(verifiedSeconds_, 0, MAX_VERIFIED_SECONDS);
}

void DataLogSettings::setFileSize(int value) { LOCKED_SET(fileSize_); }
int DataLogSettings::getFileSize() const { LOCKED_GET(fileSize_); }
void DataLogSettings::setBackupCount(int value) { LOCKED_SET(backupCount_); }
int DataLogSettings::getBackupCount() const { LOCKED_GET(backupCount_); }
void DataLogSettings::setLoginlessPerMinute(int value) { LOCKED_SET(loginlessPerMinute_); }
int DataLogSettings::getLoginlessPerMinute() const { LOCKED_GET(loginlessPerMinute_); }
void DataLogSettings::setVerifiedPasswords(int value) { LOCKED_SET(verifiedPasswords_); }
int DataLogSettings::getVerifiedPasswords() const { LOCKED_GET(verifiedPasswords_); }
void DataLogSettings::setVerifiedSeconds(int value) { LOCKED_SET(verifiedSeconds_); }
int DataLogSettings::getVerifiedSeconds() const { LOCKED_GET(verifiedSeconds_); }
