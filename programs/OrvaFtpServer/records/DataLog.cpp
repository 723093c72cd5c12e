/*
 * Holds one log record as plain values, without locks or checks. The copy constructor, operator=
 * and clear list the fields by hand, so a new field needs a line in each, and one in addProperties
 * if the text form is to show it.
 */
#include "DataLog.h"

DataLog::DataLog() : id_(0), line_(0)
{
    DataLog::clear();
}

// The virtual base orva3::Object is initialised here by name; otherwise a copy would get a
// default-constructed one.
DataLog::DataLog(const DataLog& other)
    : orva3::Object(other),
      orva3::data::Data(other),
      id_(other.id_),
      dateTime_(other.dateTime_),
      loging_(other.loging_),
      code_(other.code_),
      fileName_(other.fileName_),
      method_(other.method_),
      line_(other.line_),
      message_(other.message_)
{
}

DataLog& DataLog::operator=(const DataLog& other)
{
    orva3::data::Data::operator=(other);
    id_ = other.id_;
    dateTime_ = other.dateTime_;
    loging_ = other.loging_;
    code_ = other.code_;
    fileName_ = other.fileName_;
    method_ = other.method_;
    line_ = other.line_;
    message_ = other.message_;
    return *this;
}

DataLog::~DataLog() {}

void DataLog::addProperties(std::string pairSeparator, std::string keySeparator,
                            std::string valueOpen, std::string valueClose)
{
    // The base class's properties go in first, then this class's in the order below. The code is
    // text, a letter and digits, so it goes through add and not addInt.
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    properties_.addInt("id", id_);
    properties_.add("loging", loging_);
    properties_.add("code", code_);
    properties_.add("fileName", fileName_);
    properties_.add("method", method_);
    properties_.addInt("line", line_);
    properties_.add("message", message_);
}

// Resets this class's own fields and leaves the base part alone. Id and line return to 0, the same
// values the constructor gives them.
void DataLog::clear()
{
    id_ = 0;
    dateTime_.clear();
    loging_.clear();
    code_.clear();
    fileName_.clear();
    method_.clear();
    line_ = 0;
    message_.clear();
}

void DataLog::setId(int value) { id_ = value; }
int DataLog::getId() const { return id_; }
void DataLog::setDateTime(orva3::type::DateTime value) { dateTime_ = value; }
orva3::type::DateTime DataLog::getDateTime() const { return dateTime_; }
// Stored as given: the reader of the log file has to strip the level's filling blanks before this
// call, and likewise join a message's lines with "<LF>" before setMessage.
void DataLog::setLoging(std::string value) { loging_ = std::move(value); }
std::string DataLog::getLoging() const { return loging_; }
void DataLog::setCode(std::string value) { code_ = std::move(value); }
std::string DataLog::getCode() const { return code_; }
void DataLog::setFileName(std::string value) { fileName_ = std::move(value); }
void DataLog::setMethod(std::string value) { method_ = std::move(value); }
void DataLog::setLine(int value) { line_ = value; }
void DataLog::setMessage(std::string value) { message_ = std::move(value); }
std::string DataLog::getMessage() const { return message_; }
