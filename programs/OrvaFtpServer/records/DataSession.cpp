/*
 * Holds one session's details as plain values, on top of the stamps and version of DataRecord.
 * Whoever takes the snapshot fills it through the setters, and it then passes by copy into lists
 * and out of them, with no link back to the live session. Copying, assignment and clear() each
 * name every field and hand the inherited ones to the base class.
 */
#include "DataSession.h"

DataSession::DataSession()
    : id_(0), port_(0), threadId_(0), transferBytes_(-1), transferMilliseconds_(-1), tlsSecured_(false)
{
    DataSession::clear();
}

// The initialisers stand in the order the members are declared, which is the order C++ runs them
// in whatever is written here.
DataSession::DataSession(const DataSession& other)
    : orva3::Object(other),
      DataRecord(other),
      id_(other.id_),
      userName_(other.userName_),
      ipAddress_(other.ipAddress_),
      port_(other.port_),
      connectTime_(other.connectTime_),
      threadId_(other.threadId_),
      command_(other.command_),
      transferBytes_(other.transferBytes_),
      transferMilliseconds_(other.transferMilliseconds_),
      tlsSecured_(other.tlsSecured_),
      listener_(other.listener_),
      node_(other.node_)
{
}

DataSession& DataSession::operator=(const DataSession& other)
{
    // Brings the stamps and the version across; without it the target would keep its old ones
    // beside the new session's fields.
    DataRecord::operator=(other);
    id_ = other.id_;
    userName_ = other.userName_;
    ipAddress_ = other.ipAddress_;
    port_ = other.port_;
    connectTime_ = other.connectTime_;
    threadId_ = other.threadId_;
    command_ = other.command_;
    transferBytes_ = other.transferBytes_;
    transferMilliseconds_ = other.transferMilliseconds_;
    tlsSecured_ = other.tlsSecured_;
    listener_ = other.listener_;
    node_ = other.node_;
    return *this;
}

DataSession::~DataSession() {}

void DataSession::addProperties(std::string pairSeparator, std::string keySeparator,
                                std::string valueOpen, std::string valueClose)
{
    // Calls Data's version and skips DataRecord's on purpose: that one already adds the stamps, so
    // the addStamps() below would list them twice.
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    addStamps();
}

void DataSession::clear()
{
    DataRecord::clear();
    id_ = 0;
    userName_.clear();
    ipAddress_.clear();
    port_ = 0;
    connectTime_.clear();
    threadId_ = 0;
    command_.clear();
    // -1 marks that no transfer runs; 0 could not, because a transfer that has just begun has
    // moved 0 bytes in 0 milliseconds.
    transferBytes_ = -1;
    transferMilliseconds_ = -1;
    tlsSecured_ = false;
    listener_.clear();
    node_.clear();
}

void DataSession::setId(int value) { id_ = value; }
int DataSession::getId() const { return id_; }
// The string arrives by value and is moved into the field, so a caller's named string is copied
// once, not twice. The getters return copies, which stay valid after the snapshot changes or goes.
void DataSession::setUserName(std::string value) { userName_ = std::move(value); }
std::string DataSession::getUserName() const { return userName_; }
void DataSession::setIpAddress(std::string value) { ipAddress_ = std::move(value); }
std::string DataSession::getIpAddress() const { return ipAddress_; }
void DataSession::setPort(int value) { port_ = value; }
int DataSession::getPort() const { return port_; }
void DataSession::setConnectTime(orva3::type::DateTime value) { connectTime_ = value; }
orva3::type::DateTime DataSession::getConnectTime() const { return connectTime_; }
void DataSession::setThreadId(long long value) { threadId_ = value; }
long long DataSession::getThreadId() const { return threadId_; }
void DataSession::setCommand(std::string value) { command_ = std::move(value); }
std::string DataSession::getCommand() const { return command_; }
// Both numbers are set in one call so that they describe the same moment: 3000000 bytes with 1500
// milliseconds gives 2000 bytes a millisecond. Pass -1 for both when no transfer runs.
void DataSession::setTransfer(long long bytes, long long milliseconds)
{
    transferBytes_ = bytes;
    transferMilliseconds_ = milliseconds;
}
long long DataSession::getTransferBytes() const { return transferBytes_; }
long long DataSession::getTransferMilliseconds() const { return transferMilliseconds_; }
void DataSession::setTlsSecured(bool value) { tlsSecured_ = value; }
bool DataSession::isTlsSecured() const { return tlsSecured_; }
void DataSession::setListener(std::string value) { listener_ = std::move(value); }
std::string DataSession::getListener() const { return listener_; }
void DataSession::setNode(std::string value) { node_ = std::move(value); }
std::string DataSession::getNode() const { return node_; }
