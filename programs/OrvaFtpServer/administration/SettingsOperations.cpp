/*
 * Turns pairs of key and word into typed values of settings rows, holds them to their rows and to
 * the rules between settings, and writes the files they belong to as one edit. A set first tries
 * its values on records it throws away; then it begins the edit, reads the files again, compares
 * them with what the editor read and writes. A whole record takes a shorter way, checked and
 * written under the edit from the start. The stores' tables are discovered before keys are looked
 * up, and files are told apart by the address of their table. A refusal ends the work at once and
 * comes back as the outcome.
 */
#include "SettingsOperations.h"

#include <algorithm>
#include <memory>

#include "../records/ObjectStoreSettings.h"
#include "../records/SettingsCheck.h"
#include "../records/SettingsFiles.h"
#include "AdminWords.h"

namespace SettingsOperations {

// Told after a set and after a replace alike, whichever settings they changed, so the settings in
// brackets are named even when none of them was touched.
const char* const CHANGED = "settings changed (the port, TLS, implicit FTPS and the log files' sizes take effect "
                            "when the server starts next)";

namespace {

// Finds the row a key names, its value left at the default for the caller to fill in. A store's
// keys are tried first, since a store not kept yet has no row in rows().
Setting keyedRow(const std::string& key)
{
    // A key of a store not kept yet names the store's table; the store is
    // kept (its file written) only with a change that is accepted.
    std::string store;
    if (ObjectStoreSettings::storeOfKey(key, store)) {
        const SettingsFile& table = ObjectStoreSettings::file(store);
        return {&table, table.rowOfKey(key), {}};
    }
    std::string keys;
    for (const Setting& setting : rows()) {
        // The row's key is compared by its text. rows() holds no row without a key, so neither
        // this nor the string built below meets a null.
        if (key == setting.row().adminKey) return setting;
        keys += (keys.empty() ? "" : ", ") + std::string(setting.row().adminKey);
    }
    refuseAdmin(AdminRefusal::INPUT, "unknown setting " + key + " (" + keys + ")", key);
}

// Every settings file, and the stores the pairs make.
std::vector<const SettingsFile*> filesWith(const std::vector<std::pair<Setting, std::string>>& pairs)
{
    // A new store's file is not among these, so it is added here, once however many pairs name it.
    // Without it the records would have no place for the store's values.
    std::vector<const SettingsFile*> files = SettingsFiles::all();
    for (const auto& [setting, key] : pairs)
        if (std::find(files.begin(), files.end(), setting.file) == files.end()) files.push_back(setting.file);
    return files;
}

// Every settings file read together, as the rules between them see them.
class Records {
public:
    // Each record sits behind a pointer of its own, so its address stays the same while the vector
    // grows, and what of() hands out stays good as long as this object lives.
    Records(AdminInstallation& installation, const std::vector<const SettingsFile*>& files)
    {
        for (const SettingsFile* file : files) {
            records.push_back(std::make_unique<SettingsRecord>(installation.readSettings(*file)));
            view.add(*records.back());
        }
    }

    // The file has to be one of those the constructor was given. Another is refused as FAILED, not
    // as INPUT, since no word of the administrator's led to it.
    SettingsRecord& of(const SettingsFile& file)
    {
        for (const auto& record : records)
            if (&record->getFile() == &file) return *record;
        refuseAdmin(AdminRefusal::FAILED, std::string("no settings of ") + file.path);
    }

    std::vector<const SettingsRecord*> all() const
    {
        std::vector<const SettingsRecord*> every;
        for (const auto& record : records) every.push_back(record.get());
        return every;
    }

    // The pairs into the records; which files they changed. Every rule
    // between settings must hold afterwards: a refusal names the first key
    // of its file that was set.
    std::vector<const SettingsFile*> apply(const std::vector<std::pair<Setting, std::string>>& pairs)
    {
        std::vector<const SettingsFile*> changed;
        for (const auto& [setting, key] : pairs) {
            // A file counts as changed once a pair names it, even if the value is the one it had.
            // It is listed once, in the order of the pairs.
            of(*setting.file).set(setting.index, setting.value);
            if (std::find(changed.begin(), changed.end(), setting.file) == changed.end()) changed.push_back(setting.file);
        }
        // The rules are looked at when all values are in, so two settings that depend on each
        // other can be moved in one set, in either order. Records no pair touched are checked too;
        // a refusal from one of those names no field.
        for (const auto& record : records) {
            const SettingsRefusal refused = SettingsCheck::ofRules(*record, view);
            if (!refused.refused()) continue;
            std::string field;
            for (const auto& [setting, key] : pairs)
                if (setting.file == &record->getFile() && field.empty()) field = key;
            refuseAdmin(AdminRefusal::INPUT, refused.admin, field);
        }
        return changed;
    }

private:
    std::vector<std::unique_ptr<SettingsRecord>> records;
    SettingsRecords view;
};

// The expected words as the values of their rows.
std::vector<std::pair<Setting, std::string>> parsed(AdminInstallation& installation, const Pairs& words)
{
    // The pairs keep the order of the words, and a key given twice stays in twice, so apply sets
    // its values one after the other.
    std::vector<std::pair<Setting, std::string>> pairs;
    for (const auto& [key, word] : words) {
        Setting setting = keyedRow(key);
        setting.value = AdminWords::parseValue(setting.row(), word, key, installation.takesRelativePaths());
        pairs.emplace_back(setting, key);
    }
    return pairs;
}

// The expected settings that are at another value in the records, with
// the value they are at.
std::vector<Setting> differing(Records& records, const std::vector<std::pair<Setting, std::string>>& expected)
{
    std::vector<Setting> changed;
    // The pair is copied, so the value found now can take the place of the expected one without
    // touching the caller's list. Values are compared, not words: two spellings of one value are
    // no difference.
    for (auto [setting, key] : expected) {
        const SettingValue now = records.of(*setting.file).get(setting.index);
        if (now == setting.value) continue;
        setting.value = now;
        changed.push_back(setting);
    }
    return changed;
}

// Needs at least one setting, as it takes the first for the refusal's field. A single one is told
// with its value now, several by their keys alone.
[[noreturn]] void refuseChanged(const std::vector<Setting>& changed)
{
    const Setting& first = changed.front();
    const std::string key = keyOf(first.row());
    if (changed.size() == 1)
        refuseAdmin(AdminRefusal::STALE,
                    "the setting " + key + " was set by another administrator since it was read: it is " +
                        AdminWords::showValue(first.row(), first.value) + " now; nothing changed",
                    key);
    std::string keys;
    for (const Setting& setting : changed) keys += (keys.empty() ? "" : ", ") + keyOf(setting.row());
    refuseAdmin(AdminRefusal::STALE,
                "the settings " + keys + " were set by another administrator since they were read; nothing changed",
                key);
}

}  // namespace

std::vector<Setting> rows()
{
    std::vector<Setting> keyed;
    // The index is the row's place in its own file's table, not in this list: when a table's third
    // row is its first with a key, it is listed with index 2.
    for (const SettingsFile* file : SettingsFiles::all())
        for (std::size_t row = 0; row < file->rows.size(); ++row)
            if (file->rows[row].adminKey != nullptr) keyed.push_back({file, static_cast<int>(row), {}});
    return keyed;
}

AdminOutcome read(AdminInstallation& installation, std::vector<Setting>& settings)
{
    return adminAttempt([&] {
        ObjectStoreSettings::discover(installation.getDataDir());
        Records records(installation, SettingsFiles::all());
        settings = rows();
        for (Setting& setting : settings) setting.value = records.of(*setting.file).get(setting.index);
    });
}

// Looks without beginning an edit, so the answer can be out of date by the time it is used; set
// compares again once its edit has begun.
AdminOutcome changedSince(AdminInstallation& installation, const Pairs& expected, std::vector<Setting>& changed)
{
    return adminAttempt([&] {
        ObjectStoreSettings::discover(installation.getDataDir());
        const std::vector<std::pair<Setting, std::string>> read = parsed(installation, expected);
        Records records(installation, filesWith(read));
        changed = differing(records, read);
    });
}

AdminOutcome set(AdminInstallation& installation, const Pairs& words, const Pairs& expected)
{
    return adminAttempt([&] {
        ObjectStoreSettings::discover(installation.getDataDir());
        const std::vector<std::pair<Setting, std::string>> pairs = parsed(installation, words);
        const std::vector<std::pair<Setting, std::string>> read = parsed(installation, expected);
        {
            // A first run on copies that are dropped at the brace, so that a broken rule is
            // refused before an edit begins.
            Records current(installation, filesWith(pairs));
            current.apply(pairs);
        }
        installation.beginEdit();
        // The files of the expected keys are read as well: a store named only there would
        // otherwise have no record, and differing would end in a FAILED refusal.
        std::vector<std::pair<Setting, std::string>> both = pairs;
        both.insert(both.end(), read.begin(), read.end());
        Records records(installation, filesWith(both));
        // Held to what the editor read under the edit's lock, before any
        // value of the set is in the records.
        const std::vector<Setting> since = differing(records, read);
        if (!since.empty()) refuseChanged(since);
        const std::vector<const SettingsFile*> changed = records.apply(pairs);
        // One setting of the site among the pairs is enough, and all the records are handed over,
        // not just the changed ones.
        if (std::any_of(pairs.begin(), pairs.end(),
                        [](const auto& pair) { return pair.first.row().group == SettingGroup::SITE; }))
            installation.writeSiteSettings(records.all());
        for (const SettingsFile* file : changed) installation.writeSettings(records.of(*file));
        installation.tell(CHANGED);
        installation.finishEdit();
        // Reached only when the edit is finished; a refusal further up leaves before it, and the
        // store is not kept.
        std::string store;
        for (const auto& [setting, key] : pairs)
            if (ObjectStoreSettings::isStoreFile(*setting.file, &store)) ObjectStoreSettings::keep(store);
    });
}

std::string keyOf(const SettingRow& row)
{
    return row.adminKey != nullptr ? row.adminKey : row.element;
}

AdminOutcome replace(AdminInstallation& installation, const SettingsRecord& values)
{
    return adminAttempt([&] {
        const SettingsFile& file = values.getFile();
        installation.beginEdit();
        const SettingsRecord current = installation.readSettings(file);
        // The given record stands in for its own file among the rules, which is why the loop
        // leaves that file out; the others come from the installation, read within the edit.
        SettingsRecords view(values);
        std::vector<std::unique_ptr<SettingsRecord>> others;
        for (const SettingsFile* other : SettingsFiles::all()) {
            if (other == &file) continue;
            others.push_back(std::make_unique<SettingsRecord>(installation.readSettings(*other)));
            view.add(*others.back());
        }
        const SettingsRefusal refused = SettingsCheck::first(values, view);
        if (refused.refused()) {
            std::string field;
            if (refused.row >= 0) field = keyOf(file.rows[static_cast<std::size_t>(refused.row)]);
            // The record as it was serves to name a field when a rule refuses and no row is at
            // fault (row below 0): the first row that differs is taken. With no difference the
            // field stays empty.
            const std::vector<int> changed = values.differences(current);
            if (field.empty() && !changed.empty()) field = keyOf(file.rows[static_cast<std::size_t>(changed.front())]);
            refuseAdmin(AdminRefusal::INPUT, refused.admin, field);
        }
        installation.writeSettings(values);
        installation.tell(CHANGED);
        installation.finishEdit();
    });
}

}  // namespace SettingsOperations
