#pragma once
// The settings an administrator sets (orva-ftpd-admin settings ..., the
// admin API's /settings, the web console's settings forms): every row of
// the settings files' tables that has an admin key (SettingsFiles.h), read
// and set by its key with the row's own type, bounds and check, then the
// rules between settings, on an installation (AdminInstallation.h).
#include <string>
#include <utility>
#include <vector>

#include "../records/SettingsFile.h"
#include "../records/SettingsRecord.h"
#include "AdminError.h"
#include "AdminInstallation.h"

namespace SettingsOperations {

// A row with an admin key and its value now.
struct Setting {
    const SettingsFile* file = nullptr;
    int index = 0;
    SettingValue value;

    const SettingRow& row() const { return file->rows[static_cast<std::size_t>(index)]; }
};

// Every keyed row, in the order of the files and their rows, with its
// value as the installation's files hold it.
AdminOutcome read(AdminInstallation& installation, std::vector<Setting>& settings);
// The keyed rows alone (values left at their defaults).
std::vector<Setting> rows();

// Sets each key to its word (UTF-8, as typed): every pair is checked with
// its row before the data folder is looked at, the rules between settings
// with the files as they stand before the edit begins, and again under the
// lock. The site's settings go first where every server takes them from
// (a store), then the files. A key object-store.NAME.FIELD of a store not
// there yet makes the store when the set is accepted; a refused one leaves
// no store.
//
// expected: the values their editor read of any keys (its own or others,
// a word each as for a set); when one of them is not the value now (the
// setting was set by another since), the set is refused as STALE, naming
// the first such key, and nothing changes. Each setting is its own record:
// a save is held to the values it read and to no other, so that two
// editors' saves of different settings both stay.
using Pairs = std::vector<std::pair<std::string, std::string>>;
AdminOutcome set(AdminInstallation& installation, const Pairs& pairs, const Pairs& expected = {});

// Of the expected values (as for set), the settings at another value now,
// with their values now.
AdminOutcome changedSince(AdminInstallation& installation, const Pairs& expected, std::vector<Setting>& changed);

// A settings file's record as an editor gives it whole (a settings page of
// the window): held to its rows and to the rules between settings, the
// other files as the installation holds them, and written as one edit. A
// refusal names the refused row's key (its element where it has none), or
// for a rule the first key the edit changed.
AdminOutcome replace(AdminInstallation& installation, const SettingsRecord& values);

// A row's name in a refusal: its key, else its element.
std::string keyOf(const SettingRow& row);

// What the command line and the API say a set takes effect.
extern const char* const CHANGED;

}  // namespace SettingsOperations
