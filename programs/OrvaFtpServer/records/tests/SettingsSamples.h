#pragma once
// Values for tests that go over every row of the settings tables: a value
// each row refuses, and a value it takes.
#include <string>
#include <vector>

#include "../SettingsRecord.h"

namespace settings_samples {

// Values a row's check refuses, tried in turn: at least one must be.
inline const char* const REFUSED_TEXTS[] = {"ftp.example.com", "C:\\", "..\\up", "", "300.1.1.1"};

// A value the row refuses, or nothing for a switch (any text reads as one).
inline std::vector<std::string> refusedTexts(const SettingRow& row)
{
    switch (row.type) {
    case SettingType::SWITCH:
        return {};
    case SettingType::NUMBER:
        return {std::to_string(row.minimum - 1), std::to_string(row.maximum + 1)};
    case SettingType::CHOICE:
        return {"none-of-them"};
    default:
        for (const char* text : REFUSED_TEXTS)
            if (!SettingRows::accepts(row, SettingRows::fromFile(row, text))) return {text};
        return {};
    }
}

// A value the row takes: its default, or for a row whose default the
// installation gives (the FTP root, the certificate) a path of that form,
// or the first choice of a choice whose default the reading completes.
inline SettingValue usable(const SettingRow& row)
{
    const SettingValue value = SettingRows::defaultValue(row);
    if (SettingRows::accepts(row, value)) return value;
    // A choice completed at reading (the log level): its first.
    if (row.type == SettingType::CHOICE) return SettingValue{.text = std::string(row.choices).substr(0, std::string(row.choices).find('|'))};
    return SettingRows::fromFile(row, std::string("C:\\srv\\") + row.element);
}

// A record of the file with every row at a usable value and the row's
// switch on.
inline SettingsRecord usableRecord(const SettingsFile& file, int row)
{
    SettingsRecord record(file);
    for (std::size_t i = 0; i < file.rows.size(); ++i) record.set(static_cast<int>(i), usable(file.rows[i]));
    const int switchRow = file.rows[static_cast<std::size_t>(row)].onlyWhen;
    if (switchRow >= 0) record.setOn(switchRow, true);
    return record;
}

}  // namespace settings_samples
