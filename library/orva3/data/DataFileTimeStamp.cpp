/*
 * Keeps three times and joins them into one text, in a fixed order and under fixed keys.
 */
#include "orva3/data/DataFileTimeStamp.h"

#include <utility>

namespace orva3::data {

namespace {

std::string formatTime(const char* key, type::DateTime value)
{
    // The brackets are added here, since the date-time is asked for its text with four empty
    // strings.
    return std::string(key) + "=[" + value.toString("", "", "", "") + "]";
}

}  // namespace

DataFileTimeStamp::DataFileTimeStamp()
{
    clear();
}

DataFileTimeStamp::~DataFileTimeStamp() {}

void DataFileTimeStamp::clear()
{
    creationTime_.clear();
    lastWriteTime_.clear();
    lastAccessTime_.clear();
}

void DataFileTimeStamp::setCreationTime(type::DateTime value) { creationTime_ = value; }
void DataFileTimeStamp::setLastWriteTime(type::DateTime value) { lastWriteTime_ = value; }
void DataFileTimeStamp::setLastAccessTime(type::DateTime value) { lastAccessTime_ = value; }
type::DateTime DataFileTimeStamp::getLastWriteTime() const { return lastWriteTime_; }

std::string DataFileTimeStamp::formatTimes(std::string separator) const
{
    // With "," this gives create=[..],update=[..],access=[..], and the last pair has no separator
    // after it.
    return formatTime("create", creationTime_) + separator + formatTime("update", lastWriteTime_) +
           separator + formatTime("access", lastAccessTime_);
}

}  // namespace orva3::data
