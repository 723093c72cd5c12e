#pragma once
// One settings file as a table: where it lives below the data folder, the
// element that holds its settings, its rows in the order the file lists
// them, and the rules that hold between several rows (a passive range whose
// first port is not above its last, an implicit FTPS port that is not the
// server's own). Each file's table is in its own source (ConfigSettings,
// TlsSettings, NetworkSettings, LogSettings); SettingsFiles lists them all.
//
//   <application><GROUP> one element per row </GROUP></application>
//
// What a file means when it is there, missing or broken is said here too,
// so that the start-up, the reload and the admin command treat it alike.
#include <cstddef>
#include <span>
#include <string>

#include "SettingRow.h"

class SettingsRecord;
struct SettingsFile;

// The settings a check may look at: the record being checked and the
// records of the other files as they stand.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual const SettingsRecord& of(const SettingsFile& file) const = 0;
};

// A check over several rows (of one file, or of another file through the
// view): the refusals name the fields.
struct SettingsRule {
    bool (*holds)(const SettingsView& settings) = nullptr;
    std::string (*pageRefusal)(const SettingsView& settings) = nullptr;
    std::string (*adminRefusal)(const SettingsView& settings) = nullptr;
    int onlyWhen = -1;  // a SWITCH row of the file that must be on for the rule to hold
    // Reading a file where the rule does not hold puts these rows of the
    // file back to their defaults (-1: none; the rule is then no matter of
    // reading).
    int resetOnRead[2] = {-1, -1};
};

struct SettingsFile {
    const char* path = "";   // below the data folder: "\cnf\network.xml"
    const char* group = "";  // the element under application: "network"
    std::span<const SettingRow> rows = {};
    std::span<const SettingsRule> rules = {};
    // The original's reading (config.xml, initial.xml): an element left out
    // is 0, FALSE or empty, and a value out of its range is read as it
    // stands (the start and the pages refuse it). Other files read such a
    // value as its default, and say so.
    bool keepsValuesAsRead = false;
    // A missing file is as bad as a broken one (config.xml: the data
    // folder is not one without it).
    bool required = false;
    // What the admin command calls the file in its messages.
    const char* title = "";
    // A file that is there but does not read stops the start with this
    // message box text ("%s": the path); null: the defaults are used and
    // the file is left as it is at exit.
    const char* startRefusal = nullptr;

    // What a read leaves to the data folder it belongs to (TLS: empty file
    // names are the files below it); null: nothing.
    void (*complete)(SettingsRecord& record, const std::string& dataDir) = nullptr;
    // The group of its rows among the site's settings on a store (a file
    // whose group several files share); null: group.
    const char* siteGroup = nullptr;

    // The row of an element or admin key; -1 when none.
    int rowOfElement(const std::string& element) const;
    int rowOfKey(const std::string& key) const;
    // Whether a row's checks hold for this record (its .onlyWhen switch).
    bool isChecked(int row, const SettingsRecord& record) const;
};
