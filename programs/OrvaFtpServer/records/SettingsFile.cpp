/*
 * Finds a row's index by scanning the table, and tells whether the row's checks apply.
 */
#include "SettingsFile.h"

#include "SettingsRecord.h"

int SettingsFile::rowOfElement(const std::string& element) const
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (element == rows[i].element) return static_cast<int>(i);
    return -1;
}

int SettingsFile::rowOfKey(const std::string& key) const
{
    // Rows without an admin key are skipped first: comparing a string with a null pointer is
    // undefined.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].adminKey != nullptr && key == rows[i].adminKey) return static_cast<int>(i);
    return -1;
}

bool SettingsFile::isChecked(int row, const SettingsRecord& record) const
{
    const int switchRow = rows[static_cast<std::size_t>(row)].onlyWhen;
    return switchRow < 0 || record.isOn(switchRow);
}
