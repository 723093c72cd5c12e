#include "StoreSiteSettings.h"

#include <algorithm>

#include "../records/ObjectStoreSettings.h"

namespace StoreSiteSettings {

const char* groupOf(const SettingsFile& file)
{
    return file.siteGroup != nullptr ? file.siteGroup : file.group;
}

void save(StoreConnection& connection, const std::vector<const SettingsRecord*>& records)
{
    connection.exec("DELETE FROM site_setting");
    for (const SettingsRecord* record : records) {
        const SettingsFile& file = record->getFile();
        for (std::size_t row = 0; row < file.rows.size(); ++row) {
            if (file.rows[row].group != SettingGroup::SITE) continue;
            connection.exec("INSERT INTO site_setting (file, element, value) VALUES ($1, $2, $3)",
                            {std::string(groupOf(file)), std::string(file.rows[row].element),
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
        const auto found = values.find({groupOf(file), setting.element});
        if (found == values.end()) continue;
        const SettingValue value = SettingRows::fromFile(setting, found->second);
        // A value this version would refuse stays as this server has it.
        if (!SettingRows::accepts(setting, value) || value == record.get(static_cast<int>(row))) continue;
        record.set(static_cast<int>(row), value);
        changed = true;
    }
    return changed;
}

std::vector<const SettingsFile*> keepStores(const Values& values)
{
    const std::vector<const SettingsFile*> before = ObjectStoreSettings::files();
    std::vector<const SettingsFile*> made;
    std::string name;
    for (const auto& [key, value] : values) {
        if (!ObjectStoreSettings::storeOfGroup(key.first, name)) continue;
        const SettingsFile& file = ObjectStoreSettings::keep(name);
        if (std::find(before.begin(), before.end(), &file) == before.end() &&
            std::find(made.begin(), made.end(), &file) == made.end())
            made.push_back(&file);
    }
    return made;
}

}  // namespace StoreSiteSettings
