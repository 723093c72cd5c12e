#pragma once
// The values of one settings file, row by row of its table (SettingsFile.h).
// A new record holds the defaults (the cleared values for a file that keeps
// the original's reading); nothing is checked on the way in: the readers,
// the pages and the admin command check with the table's rows.
//
// The records of the settings files (DataConfig, DataTls, DataNetwork,
// DataLogSettings) are this class with named getters for the code that
// uses them; a new setting needs no field, copy or clear of its own.
//
// Threads: the global records are read by session threads while the
// settings window or a reload changes them. Every getter, setter, copy and
// assignment runs under DataLock, so a text is never copied while another
// thread assigns it. The text form lists className only.
#include <string>
#include <vector>

#include "SettingsFile.h"
#include "orva3/data/Data.h"

class SettingsRecord : public orva3::data::Data {
public:
    explicit SettingsRecord(const SettingsFile& file);
    SettingsRecord(const SettingsRecord& other);
    // The values of a record of the same file.
    SettingsRecord& operator=(const SettingsRecord& other);
    ~SettingsRecord() override;

    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    // The defaults (the cleared values for config.xml's reading).
    void clear() override;

    const SettingsFile& getFile() const;
    const SettingRow& row(int index) const;

    SettingValue get(int row) const;
    void set(int row, SettingValue value);
    // Every value at once, as one state.
    std::vector<SettingValue> getValues() const;

    long long getNumber(int row) const;
    // A number of a row whose bounds fit an int.
    int getInt(int row) const { return static_cast<int>(getNumber(row)); }
    bool isOn(int row) const;
    std::string getText(int row) const;
    void setNumber(int row, long long value);
    void setOn(int row, bool value);
    void setText(int row, std::string value);

    // The rows whose values differ from the other record's (same file).
    std::vector<int> differences(const SettingsRecord& other) const;

protected:
    const SettingsFile* file_;
    std::vector<SettingValue> values_;
};
