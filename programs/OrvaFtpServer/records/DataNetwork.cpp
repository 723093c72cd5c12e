/*
 * Keeps the network settings in plain fields read and written under one shared lock. Construction
 * ends in clear(), so a new object and a cleared one hold the same values. Assignment carries the
 * whole set across under a single hold of the lock, and the copy constructor relies on it for
 * that.
 */
#include "DataNetwork.h"

#include "DataLock.h"

DataNetwork::DataNetwork()
    : utf8Names_(true), passivePortFirst_(DEFAULT_PASSIVE_PORT_FIRST), passivePortLast_(DEFAULT_PASSIVE_PORT_LAST),
      downloadLimit_(0), uploadLimit_(0), serverLimit_(0), implicitTlsEnabled_(false),
      implicitTlsPort_(DEFAULT_IMPLICIT_TLS_PORT)
{
    // The class is named because a virtual call from a constructor would not reach a subclass's
    // clear() anyway; a subclass has to reset its own fields.
    DataNetwork::clear();
}

DataNetwork::DataNetwork(const DataNetwork& other) : orva3::Object(other), orva3::data::Data(other)
{
    *this = other;
}

DataNetwork& DataNetwork::operator=(const DataNetwork& other)
{
    // Source and target are guarded by the same lock, so one guard covers both and there is no
    // order between two locks to respect.
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        utf8Names_ = other.utf8Names_;
        passivePortFirst_ = other.passivePortFirst_;
        passivePortLast_ = other.passivePortLast_;
        passiveAddress_ = other.passiveAddress_;
        downloadLimit_ = other.downloadLimit_;
        uploadLimit_ = other.uploadLimit_;
        serverLimit_ = other.serverLimit_;
        implicitTlsEnabled_ = other.implicitTlsEnabled_;
        implicitTlsPort_ = other.implicitTlsPort_;
    }
    return *this;
}

DataNetwork::~DataNetwork() {}

std::string DataNetwork::toString(std::string pairSeparator, std::string keySeparator, std::string valueOpen,
                                  std::string valueClose)
{
    // The base class builds the text; this override only adds the lock, held until the finished
    // string is returned.
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataNetwork::clear()
{
    DataLock::Guard guard(DataLock::get());
    utf8Names_ = true;
    // The default range includes both ends: 65534 - 49152 + 1 = 16383 ports.
    passivePortFirst_ = DEFAULT_PASSIVE_PORT_FIRST;
    passivePortLast_ = DEFAULT_PASSIVE_PORT_LAST;
    passiveAddress_.clear();
    downloadLimit_ = 0;
    uploadLimit_ = 0;
    serverLimit_ = 0;
    implicitTlsEnabled_ = false;
    implicitTlsPort_ = DEFAULT_IMPLICIT_TLS_PORT;
}

void DataNetwork::setUtf8Names(bool value) { LOCKED_SET(utf8Names_); }
bool DataNetwork::isUtf8Names() const { LOCKED_GET(utf8Names_); }
// To change both ends of the range as one step, set them on a private copy and assign that. Two
// calls here are two holds of the lock: going from 49152-65534 to 2000-2100, a reader in between
// gets 2000-65534.
void DataNetwork::setPassivePortFirst(int value) { LOCKED_SET(passivePortFirst_); }
int DataNetwork::getPassivePortFirst() const { LOCKED_GET(passivePortFirst_); }
void DataNetwork::setPassivePortLast(int value) { LOCKED_SET(passivePortLast_); }
int DataNetwork::getPassivePortLast() const { LOCKED_GET(passivePortLast_); }
void DataNetwork::setPassiveAddress(std::string value) { LOCKED_SET(passiveAddress_); }
std::string DataNetwork::getPassiveAddress() const { LOCKED_GET(passiveAddress_); }
void DataNetwork::setDownloadLimit(int value) { LOCKED_SET(downloadLimit_); }
int DataNetwork::getDownloadLimit() const { LOCKED_GET(downloadLimit_); }
void DataNetwork::setUploadLimit(int value) { LOCKED_SET(uploadLimit_); }
int DataNetwork::getUploadLimit() const { LOCKED_GET(uploadLimit_); }
void DataNetwork::setServerLimit(int value) { LOCKED_SET(serverLimit_); }
int DataNetwork::getServerLimit() const { LOCKED_GET(serverLimit_); }
void DataNetwork::setImplicitTlsEnabled(bool value) { LOCKED_SET(implicitTlsEnabled_); }
bool DataNetwork::isImplicitTlsEnabled() const { LOCKED_GET(implicitTlsEnabled_); }
void DataNetwork::setImplicitTlsPort(int value) { LOCKED_SET(implicitTlsPort_); }
int DataNetwork::getImplicitTlsPort() const { LOCKED_GET(implicitTlsPort_); }
