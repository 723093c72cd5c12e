/*
 * Keeps the log file settings as plain values, which the setters store without a range check. The
 * level is held as a number; a level given by name is turned into one by UtilityLog on the way in.
 */
#include "orva3/data/DataLogProperty.h"

#include <utility>

#include "orva3/UtilityLog.h"

namespace orva3::data {

const char* const DataLogProperty::DEFAULT_PATTERN = "%d{%Y/%m/%d %H:%M:%S.%l} %m%n";

DataLogProperty::DataLogProperty()
{
    // clear leaves the pattern alone, so the default is assigned separately after it; without that
    // line a new record would have an empty pattern and print no layout.
    clear();
    pattern_ = DEFAULT_PATTERN;
}

DataLogProperty::~DataLogProperty() {}

void DataLogProperty::clear()
{
    level_ = 0;
    fileName_.clear();
    maxBackupIndex_ = 0;
    maxFileSize_ = 0;
}

void DataLogProperty::setLevel(int level) { level_ = level; }
void DataLogProperty::setLevelName(std::string name) { level_ = UtilityLog::toLevel(name); }
int DataLogProperty::getLevel() const { return level_; }
void DataLogProperty::setFileName(std::string fileName) { fileName_ = std::move(fileName); }
std::string DataLogProperty::getFileName() const { return fileName_; }
void DataLogProperty::setPattern(std::string pattern) { pattern_ = std::move(pattern); }
std::string DataLogProperty::getPattern() const { return pattern_; }
void DataLogProperty::setMaxBackupIndex(int maxBackupIndex) { maxBackupIndex_ = maxBackupIndex; }
int DataLogProperty::getMaxBackupIndex() const { return maxBackupIndex_; }
void DataLogProperty::setMaxFileSize(int maxFileSize) { maxFileSize_ = maxFileSize; }
int DataLogProperty::getMaxFileSize() const { return maxFileSize_; }

}  // namespace orva3::data
