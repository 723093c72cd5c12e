#include "DataTls.h"

#include "DataLock.h"

const char* const DataTls::DEFAULT_CERTIFICATE_FILE = "\\cnf\\OrvaFtpServer.crt";
const char* const DataTls::DEFAULT_KEY_FILE = "\\cnf\\OrvaFtpServer.key";
const char* const DataTls::KEY_TYPE_P256 = "P-256";
const char* const DataTls::KEY_TYPE_RSA3072 = "RSA-3072";

DataTls::DataTls()
    : enabled_(false), requireLogin_(false), requireData_(false), allowTruncation_(false), requireSessionReuse_(true)
{
    DataTls::clear();
}

DataTls::DataTls(const DataTls& other) : orva3::Object(other), orva3::data::Data(other)
{
    *this = other;
}

DataTls& DataTls::operator=(const DataTls& other)
{
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        enabled_ = other.enabled_;
        requireLogin_ = other.requireLogin_;
        requireData_ = other.requireData_;
        certificateFile_ = other.certificateFile_;
        keyFile_ = other.keyFile_;
        allowTruncation_ = other.allowTruncation_;
        requireSessionReuse_ = other.requireSessionReuse_;
        cipherList_ = other.cipherList_;
        certificateKeyType_ = other.certificateKeyType_;
    }
    return *this;
}

DataTls::~DataTls() {}

std::string DataTls::toString(std::string pairSeparator, std::string keySeparator, std::string valueOpen,
                              std::string valueClose)
{
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataTls::clear()
{
    DataLock::Guard guard(DataLock::get());
    enabled_ = false;
    requireLogin_ = false;
    requireData_ = false;
    certificateFile_.clear();
    keyFile_.clear();
    allowTruncation_ = false;
    requireSessionReuse_ = true;
    cipherList_.clear();
    certificateKeyType_ = KEY_TYPE_P256;
}

void DataTls::fillDefaultFiles(const std::string& dataDir)
{
    DataLock::Guard guard(DataLock::get());
    if (certificateFile_.empty()) certificateFile_ = dataDir + DEFAULT_CERTIFICATE_FILE;
    if (keyFile_.empty()) keyFile_ = dataDir + DEFAULT_KEY_FILE;
}

void DataTls::setEnabled(bool value) { LOCKED_SET(enabled_); }
bool DataTls::isEnabled() const { LOCKED_GET(enabled_); }
void DataTls::setRequireLogin(bool value) { LOCKED_SET(requireLogin_); }
bool DataTls::isRequireLogin() const { LOCKED_GET(requireLogin_); }
void DataTls::setRequireData(bool value) { LOCKED_SET(requireData_); }
bool DataTls::isRequireData() const { LOCKED_GET(requireData_); }
void DataTls::setCertificateFile(std::string value) { LOCKED_SET(certificateFile_); }
std::string DataTls::getCertificateFile() const { LOCKED_GET(certificateFile_); }
void DataTls::setKeyFile(std::string value) { LOCKED_SET(keyFile_); }
std::string DataTls::getKeyFile() const { LOCKED_GET(keyFile_); }
void DataTls::setAllowTruncation(bool value) { LOCKED_SET(allowTruncation_); }
bool DataTls::isAllowTruncation() const { LOCKED_GET(allowTruncation_); }
void DataTls::setRequireSessionReuse(bool value) { LOCKED_SET(requireSessionReuse_); }
bool DataTls::isRequireSessionReuse() const { LOCKED_GET(requireSessionReuse_); }
void DataTls::setCipherList(std::string value) { LOCKED_SET(cipherList_); }
std::string DataTls::getCipherList() const { LOCKED_GET(cipherList_); }
void DataTls::setCertificateKeyType(std::string value) { LOCKED_SET(certificateKeyType_); }
std::string DataTls::getCertificateKeyType() const { LOCKED_GET(certificateKeyType_); }
