/*
 * Checks a record in two passes: ofRows() tests each row by itself, ofRules() then tests
 * conditions across rows. Both stop at the first refusal, and first() asks the rules only when the
 * rows pass. SettingsRecords is the view through which the rules find the records.
 */
#include "SettingsCheck.h"

#include <stdexcept>

SettingsRecords::SettingsRecords(const SettingsRecord& record)
{
    add(record);
}

void SettingsRecords::add(const SettingsRecord& record)
{
    // Only the address is kept, so the record must outlive this view.
    records.push_back(&record);
}

const SettingsRecord& SettingsRecords::of(const SettingsFile& file) const
{
    for (const SettingsRecord* record : records)
        if (&record->getFile() == &file) return *record;
    throw std::out_of_range(std::string("no settings of ") + file.path);
}

namespace SettingsCheck {

SettingsRefusal ofRows(const SettingsRecord& record)
{
    const SettingsFile& file = record.getFile();
    const std::vector<SettingValue> values = record.getValues();
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const SettingRow& row = file.rows[i];
        const int index = static_cast<int>(i);
        // A row whose switch is off is passed over, whatever its value.
        if (!file.isChecked(index, record) || SettingRows::accepts(row, values[i])) continue;
        const std::string shown = SettingRows::toFile(row, values[i]);
        return SettingsRefusal{index, row.pageRefusal, SettingRows::adminRefusal(row, shown)};
    }
    return SettingsRefusal();
}

bool holds(const SettingsRule& rule, const SettingsRecord& record, const SettingsView& settings)
{
    // The rule itself sees only the view, so the record being checked must be in it for its new
    // values to count.
    return (rule.onlyWhen >= 0 && !record.isOn(rule.onlyWhen)) || rule.holds(settings);
}

SettingsRefusal ofRules(const SettingsRecord& record, const SettingsView& settings)
{
    for (const SettingsRule& rule : record.getFile().rules) {
        if (holds(rule, record, settings)) continue;
        return SettingsRefusal{-1, rule.pageRefusal(settings), rule.adminRefusal(settings)};
    }
    return SettingsRefusal();
}

SettingsRefusal first(const SettingsRecord& record, const SettingsView& settings)
{
    const SettingsRefusal row = ofRows(record);
    return row.refused() ? row : ofRules(record, settings);
}

}  // namespace SettingsCheck
