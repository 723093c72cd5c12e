#include "StoreSiteSettings.h"

namespace StoreSiteSettings {

void save(StoreConnection& connection, const std::vector<const SettingsRecord*>& records)
{
    connection.exec("DELETE FROM site_setting");
    for (const SettingsRecord* record : records) {
        const SettingsFile& file = record->getFile();
        for (std::size_t row = 0; row < file.rows.size(); ++row) {
            if (file.rows[row].group != SettingGroup::SITE) continue;
            connection.exec("INSERT INTO site_setting (file, element, value) VALUES ($1, $2, $3)",
                            {std::string(file.group), std::string(file.rows[row].element),
                             SettingRows::toFile(file.rows[row], record->get(static_cast<int>(row)))});
        }
    }
}

Values load(StoreConnection& connection)
{
    StoreResult rows = connection.exec("SELECT file, element, value FROM site_setting");
    Values values;
    for (int row = 0; row < rows.rows(); ++row)
        values[{rows.text(row, 0), rows.text(row, 1)}] = rows.text(row, 2);
    return values;
}

bool apply(const Values& values, SettingsRecord& record)
{
    const SettingsFile& file = record.getFile();
    bool changed = false;
    for (std::size_t row = 0; row < file.rows.size(); ++row) {
        const SettingRow& setting = file.rows[row];
        if (setting.group != SettingGroup::SITE) continue;
        const auto found = values.find({file.group, setting.element});
        if (found == values.end()) continue;
        const SettingValue value = SettingRows::fromFile(setting, found->second);
        // A value this version would refuse stays as this server has it.
        if (!SettingRows::accepts(setting, value) || value == record.get(static_cast<int>(row))) continue;
        record.set(static_cast<int>(row), value);
        changed = true;
    }
    return changed;
}

}  // namespace StoreSiteSettings
