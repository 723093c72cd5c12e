/*
 * Carries the creator and updater stamps and the edit version that stored records share, and
 * copies, clears and prints them for its subclasses. A subclass calls clear() and the assignment
 * here from its own, and adds the stamps to its text through addStamps(). A new field has to be
 * added to the copy constructor, the assignment and clear() alike.
 */
#include "DataRecord.h"

DataRecord::DataRecord() : createUid_(0), updateUid_(0)
{
    DataRecord::clear();
}

// Object is a virtual base, so the most derived class constructs it; left out of the list, it
// would be default-constructed instead of copied.
DataRecord::DataRecord(const DataRecord& other)
    : orva3::Object(other),
      orva3::data::Data(other),
      createUid_(other.createUid_),
      createDate_(other.createDate_),
      updateUid_(other.updateUid_),
      updateDate_(other.updateDate_),
      version_(other.version_)
{
}

DataRecord& DataRecord::operator=(const DataRecord& other)
{
    orva3::data::Data::operator=(other);
    createUid_ = other.createUid_;
    createDate_ = other.createDate_;
    updateUid_ = other.updateUid_;
    updateDate_ = other.updateDate_;
    // The version travels with a copy, so an editor's copy still tells which version it was read
    // at.
    version_ = other.version_;
    return *this;
}

DataRecord::~DataRecord() {}

void DataRecord::addProperties(std::string pairSeparator, std::string keySeparator,
                               std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    addStamps();
}

void DataRecord::addStamps()
{
    properties_.addInt("createUid", createUid_);
    properties_.addDateTime("createDate", createDate_);
    properties_.addInt("updateUid", updateUid_);
    properties_.addDateTime("updateDate", updateDate_);
}

void DataRecord::clear()
{
    createUid_ = 0;
    createDate_.clear();
    updateUid_ = 0;
    updateDate_.clear();
    version_ = 0;
}

void DataRecord::setCreateUid(int value) { createUid_ = value; }
int DataRecord::getCreateUid() const { return createUid_; }
void DataRecord::setCreateDate(orva3::type::DateTime value) { createDate_ = value; }
orva3::type::DateTime DataRecord::getCreateDate() const { return createDate_; }
void DataRecord::setUpdateUid(int value) { updateUid_ = value; }
int DataRecord::getUpdateUid() const { return updateUid_; }
void DataRecord::setUpdateDate(orva3::type::DateTime value) { updateDate_ = value; }
orva3::type::DateTime DataRecord::getUpdateDate() const { return updateDate_; }
// Stores the number as given. No setter here moves the version on; whoever writes the record has
// to do that.
void DataRecord::setVersion(int value) { version_ = value; }
int DataRecord::getVersion() const { return version_; }
