#include "DataConfig.h"

#include "DataLock.h"

DataConfig::DataConfig()
    : port_(0),
      controlTimeout_(0),
      dataTimeout_(0),
      userNumber_(0),
      initStart_(false),
      initTaskIn_(false),
      failure_(false),
      confirmClose_(false)
{
    DataConfig::clear();
}

DataConfig::DataConfig(const DataConfig& other) : orva3::Object(other), orva3::data::Data(other)
{
    DataLock::Guard guard(DataLock::get());
    port_ = other.port_;
    programDir_ = other.programDir_;
    dataDir_ = other.dataDir_;
    rootDir_ = other.rootDir_;
    controlTimeout_ = other.controlTimeout_;
    dataTimeout_ = other.dataTimeout_;
    userNumber_ = other.userNumber_;
    initStart_ = other.initStart_;
    initTaskIn_ = other.initTaskIn_;
    failure_ = other.failure_;
    confirmClose_ = other.confirmClose_;
}

DataConfig& DataConfig::operator=(const DataConfig& other)
{
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        port_ = other.port_;
        programDir_ = other.programDir_;
        dataDir_ = other.dataDir_;
        rootDir_ = other.rootDir_;
        controlTimeout_ = other.controlTimeout_;
        dataTimeout_ = other.dataTimeout_;
        userNumber_ = other.userNumber_;
        initStart_ = other.initStart_;
        initTaskIn_ = other.initTaskIn_;
        failure_ = other.failure_;
        confirmClose_ = other.confirmClose_;
    }
    return *this;
}

DataConfig::~DataConfig() {}

std::string DataConfig::toString(std::string pairSeparator, std::string keySeparator,
                                 std::string valueOpen, std::string valueClose)
{
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataConfig::addProperties(std::string pairSeparator, std::string keySeparator,
                               std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataConfig::clear()
{
    DataLock::Guard guard(DataLock::get());
    port_ = 0;
    programDir_.clear();
    dataDir_.clear();
    rootDir_.clear();
    controlTimeout_ = 0;
    dataTimeout_ = 0;
    userNumber_ = 0;
    initStart_ = false;
    initTaskIn_ = false;
    failure_ = false;
    confirmClose_ = false;
}

void DataConfig::setPort(int value) { LOCKED_SET(port_); }
int DataConfig::getPort() const { LOCKED_GET(port_); }
void DataConfig::setProgramDir(std::string value) { LOCKED_SET(programDir_); }
std::string DataConfig::getProgramDir() const { LOCKED_GET(programDir_); }
void DataConfig::setDataDir(std::string value) { LOCKED_SET(dataDir_); }
std::string DataConfig::getDataDir() const { LOCKED_GET(dataDir_); }
void DataConfig::setRootDir(std::string value) { LOCKED_SET(rootDir_); }
std::string DataConfig::getRootDir() const { LOCKED_GET(rootDir_); }
void DataConfig::setControlTimeout(int value) { LOCKED_SET(controlTimeout_); }
int DataConfig::getControlTimeout() const { LOCKED_GET(controlTimeout_); }
void DataConfig::setDataTimeout(int value) { LOCKED_SET(dataTimeout_); }
int DataConfig::getDataTimeout() const { LOCKED_GET(dataTimeout_); }
void DataConfig::setUserNumber(int value) { LOCKED_SET(userNumber_); }
int DataConfig::getUserNumber() const { LOCKED_GET(userNumber_); }
void DataConfig::setInitStart(bool value) { LOCKED_SET(initStart_); }
bool DataConfig::isInitStart() const { LOCKED_GET(initStart_); }
void DataConfig::setInitTaskIn(bool value) { LOCKED_SET(initTaskIn_); }
bool DataConfig::isInitTaskIn() const { LOCKED_GET(initTaskIn_); }
void DataConfig::setFailure(bool value) { LOCKED_SET(failure_); }
bool DataConfig::isFailure() const { LOCKED_GET(failure_); }
void DataConfig::setConfirmClose(bool value) { LOCKED_SET(confirmClose_); }
bool DataConfig::isConfirmClose() const { LOCKED_GET(confirmClose_); }
