/*
 * Carries the values of one failure rule and checks none of them: setters store whatever they get,
 * and isReplyCode is a separate test that no setter calls. The constructors, operator= and clear
 * each name the fields one by one, so a new field needs a line in all of them or it is lost in
 * copies or survives a clear. Nothing here takes a lock; DataFailureList takes DataLock around the
 * copies it makes.
 */
#include "DataFailure.h"

#include "orva3/define/DefineFtp.h"

DataFailure::DataFailure()
    : enable_(false), id_(0), condTime_(0), requestType_(0), responseType_(0), code_(0)
{
    // Runs DataRecord's clear as well, so the inherited part starts out cleared too. The class is
    // named because a virtual call made during construction would not reach a derived override
    // anyway.
    DataFailure::clear();
}

// orva3::Object is a virtual base, so the most derived class has to initialise it; left out of
// this list, it would be default-constructed instead of copied.
DataFailure::DataFailure(const DataFailure& other)
    : orva3::Object(other),
      DataRecord(other),
      enable_(other.enable_),
      id_(other.id_),
      name_(other.name_),
      condUserName_(other.condUserName_),
      condTime_(other.condTime_),
      condIpAddress_(other.condIpAddress_),
      requestType_(other.requestType_),
      method_(other.method_),
      option_(other.option_),
      responseType_(other.responseType_),
      code_(other.code_),
      message_(other.message_)
{
}

DataFailure& DataFailure::operator=(const DataFailure& other)
{
    DataRecord::operator=(other);
    enable_ = other.enable_;
    id_ = other.id_;
    name_ = other.name_;
    condUserName_ = other.condUserName_;
    condTime_ = other.condTime_;
    condIpAddress_ = other.condIpAddress_;
    requestType_ = other.requestType_;
    method_ = other.method_;
    option_ = other.option_;
    responseType_ = other.responseType_;
    code_ = other.code_;
    message_ = other.message_;
    return *this;
}

DataFailure::~DataFailure() {}

void DataFailure::addProperties(std::string pairSeparator, std::string keySeparator,
                                std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    // A field added to the class stays out of the text form unless it is added here.
    addStamps();
}

// The zeros left here have meanings: request type 0 is REQUEST_CONNECT, response type 0 is
// RESPONSE_REPLY, and an empty user name or address matches anyone. Enabling a cleared rule
// without setting more would therefore make it a connect rule for every client, with code 0.
void DataFailure::clear()
{
    DataRecord::clear();
    enable_ = false;
    id_ = 0;
    name_.clear();
    condUserName_.clear();
    condTime_ = 0;
    condIpAddress_.clear();
    requestType_ = 0;
    method_.clear();
    option_.clear();
    responseType_ = 0;
    code_ = 0;
    message_.clear();
}

bool DataFailure::isEnable() const { return enable_; }
void DataFailure::setEnable(bool value) { enable_ = value; }
int DataFailure::getId() const { return id_; }
void DataFailure::setId(int value) { id_ = value; }
std::string DataFailure::getName() const { return name_; }
// Text setters take their argument by value and move it in, so a temporary is not copied. The
// getters return copies, which stay unchanged when the rule is set again.
void DataFailure::setName(std::string value) { name_ = std::move(value); }
std::string DataFailure::getCondUserName() const { return condUserName_; }
void DataFailure::setCondUserName(std::string value) { condUserName_ = std::move(value); }
int DataFailure::getCondTime() const { return condTime_; }
void DataFailure::setCondTime(int value) { condTime_ = value; }
std::string DataFailure::getCondIpAddress() const { return condIpAddress_; }
void DataFailure::setCondIpAddress(std::string value) { condIpAddress_ = std::move(value); }
int DataFailure::getRequestType() const { return requestType_; }
void DataFailure::setRequestType(int value) { requestType_ = value; }
std::string DataFailure::getMethod() const { return method_; }
void DataFailure::setMethod(std::string value) { method_ = std::move(value); }
std::string DataFailure::getOption() const { return option_; }
void DataFailure::setOption(std::string value) { option_ = std::move(value); }
int DataFailure::getResponseType() const { return responseType_; }
void DataFailure::setResponseType(int value) { responseType_ = value; }
int DataFailure::getCode() const { return code_; }
void DataFailure::setCode(int value) { code_ = value; }

bool DataFailure::isReplyCode(int code)
{
    // A rule can hold a code that fails this test, so a caller that needs a valid one has to ask
    // before setCode.
    return orva3::define::DefineFtp::responseMessages.count(code) == 1;
}
std::string DataFailure::getMessage() const { return message_; }
void DataFailure::setMessage(std::string value) { message_ = std::move(value); }
