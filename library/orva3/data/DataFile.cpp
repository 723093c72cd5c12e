/*
 * Holds the fields of one file and adds them to the text form after those of the base. Setters
 * store what they are given without checks, and only the size is computed. The separate date-times
 * and the time stamp are independent: setting one does not update the other, and only the time
 * stamp is written out.
 */
#include "orva3/data/DataFile.h"

#include <utility>

#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"

namespace orva3::data {

DataFile::DataFile()
{
    clear();
}

DataFile::~DataFile() {}

void DataFile::addProperties(std::string pairSeparator, std::string keySeparator,
                             std::string valueOpen, std::string valueClose)
{
    // Must come first, so that className stays ahead of the file's own pairs.
    Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    properties_.add("fullPathName", fullPathName_);
    properties_.add("fileName", fileName_);
    properties_.addInt("attribute", attribute_);
    properties_.add("size", UtilityNumber::int64ToString(size_, define::DefineString::NUMBER_NORMAL));
    properties_.addInt("mode", mode_);
    properties_.add("domain", domain_);
    properties_.add("owner", owner_);
    properties_.add("group", group_);
    // The three times form one value, joined by a plain comma whatever pairSeparator the caller
    // chose.
    properties_.add("TimeSTamp", timeStamp_.formatTimes(","));
}

void DataFile::clear()
{
    fullPathName_.clear();
    fileName_.clear();
    creationTime_.clear();
    lastWriteTime_.clear();
    lastAccessTime_.clear();
    // The numbers have no initialisers, so the constructor's call to clear is what first gives
    // them a value.
    size_ = 0;
    attribute_ = 0x80;
    mode_ = 4;
}

void DataFile::setFullPathName(std::string fullPathName) { fullPathName_ = std::move(fullPathName); }
std::string DataFile::getFullPathName() const { return fullPathName_; }
void DataFile::setFileName(std::string fileName) { fileName_ = std::move(fileName); }
std::string DataFile::getFileName() const { return fileName_; }
void DataFile::setAttribute(int attribute) { attribute_ = attribute; }
int DataFile::getAttribute() const { return attribute_; }

void DataFile::setSize(std::uint32_t low, std::uint32_t high)
{
    // Shifted as unsigned: a high word with its top bit set must not overflow.
    const std::uint64_t whole = (static_cast<std::uint64_t>(high) << 32) | low;
    // Low 5 and high 1 give 4294967301.
    size_ = static_cast<std::int64_t>(whole);
}

std::int64_t DataFile::getSize() const { return size_; }
void DataFile::setCreationTime(type::DateTime value) { creationTime_ = value; }
void DataFile::setLastWriteTime(type::DateTime value) { lastWriteTime_ = value; }
void DataFile::setLastAccessTime(type::DateTime value) { lastAccessTime_ = value; }
// There is no public setter; clear stores 4, and a derived class can change the protected field.
int DataFile::getMode() const { return mode_; }
void DataFile::setDomain(std::string domain) { domain_ = std::move(domain); }
void DataFile::setOwner(std::string owner) { owner_ = std::move(owner); }
std::string DataFile::getOwner() const { return owner_; }
void DataFile::setGroup(std::string group) { group_ = std::move(group); }
void DataFile::setTimeStamp(DataFileTimeStamp timeStamp) { timeStamp_ = timeStamp; }
DataFileTimeStamp DataFile::getTimeStamp() const { return timeStamp_; }

void DataFile::setSecurities(std::vector<DataFileSecurity> securities)
{
    securities_ = std::move(securities);
}

std::vector<DataFileSecurity> DataFile::getSecurities() const { return securities_; }

}  // namespace orva3::data
