/*
 * Holds one file's values in a vector parallel to the table's rows, so that one index serves both.
 * clear() gives the vector its length; the getters and setters then work by index under DataLock
 * and hand out copies, so no reference outlives the lock.
 */
#include "SettingsRecord.h"

#include "DataLock.h"

SettingsRecord::SettingsRecord(const SettingsFile& file) : file_(&file)
{
    // During construction an override in a derived class would not run; the qualified name makes
    // that plain.
    SettingsRecord::clear();
}

SettingsRecord::SettingsRecord(const SettingsRecord& other)
    : orva3::Object(other), orva3::data::Data(other), file_(other.file_)
{
    // values_ is not among the initialisers, since they run before the guard exists and would read
    // the other record unlocked.
    DataLock::Guard guard(DataLock::get());
    values_ = other.values_;
}

SettingsRecord& SettingsRecord::operator=(const SettingsRecord& other)
{
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        // A record never changes its file: only the values of the same
        // file's rows are taken.
        if (other.file_ == file_) values_ = other.values_;
    }
    return *this;
}

SettingsRecord::~SettingsRecord() {}

std::string SettingsRecord::toString(std::string pairSeparator, std::string keySeparator, std::string valueOpen,
                                     std::string valueClose)
{
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void SettingsRecord::clear()
{
    std::vector<SettingValue> values;
    for (const SettingRow& row : file_->rows)
        values.push_back(file_->keepsValuesAsRead ? SettingRows::clearedValue(row) : SettingRows::defaultValue(row));
    // The list is built before the lock is taken and moved in whole, so no getter meets it half
    // filled.
    DataLock::Guard guard(DataLock::get());
    values_ = std::move(values);
}

const SettingsFile& SettingsRecord::getFile() const
{
    return *file_;
}

// The index must be one of the table's: unlike get(), which throws std::out_of_range for -1, this
// does not check it.
const SettingRow& SettingsRecord::row(int index) const
{
    return file_->rows[static_cast<std::size_t>(index)];
}

SettingValue SettingsRecord::get(int row) const
{
    DataLock::Guard guard(DataLock::get());
    return values_.at(static_cast<std::size_t>(row));
}

void SettingsRecord::set(int row, SettingValue value)
{
    DataLock::Guard guard(DataLock::get());
    values_.at(static_cast<std::size_t>(row)) = std::move(value);
}

std::vector<SettingValue> SettingsRecord::getValues() const
{
    DataLock::Guard guard(DataLock::get());
    return values_;
}

long long SettingsRecord::getNumber(int row) const
{
    DataLock::Guard guard(DataLock::get());
    return values_.at(static_cast<std::size_t>(row)).number;
}

bool SettingsRecord::isOn(int row) const
{
    return getNumber(row) != 0;
}

std::string SettingsRecord::getText(int row) const
{
    DataLock::Guard guard(DataLock::get());
    return values_.at(static_cast<std::size_t>(row)).text;
}

void SettingsRecord::setNumber(int row, long long value)
{
    DataLock::Guard guard(DataLock::get());
    // Only the number changes; a text in the same value stays and still counts in differences().
    values_.at(static_cast<std::size_t>(row)).number = value;
}

void SettingsRecord::setOn(int row, bool value)
{
    setNumber(row, value ? 1 : 0);
}

void SettingsRecord::setText(int row, std::string value)
{
    DataLock::Guard guard(DataLock::get());
    values_.at(static_cast<std::size_t>(row)).text = std::move(value);
}

std::vector<int> SettingsRecord::differences(const SettingsRecord& other) const
{
    const std::vector<SettingValue> mine = getValues();
    const std::vector<SettingValue> theirs = other.getValues();
    std::vector<int> rows;
    // Stopping at the shorter list keeps the index valid for both. If only row 0 differs, the
    // answer is {0}.
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
        if (!(mine[i] == theirs[i])) rows.push_back(static_cast<int>(i));
    return rows;
}
