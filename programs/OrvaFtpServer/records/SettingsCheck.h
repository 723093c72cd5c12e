#pragma once
// The checks of a settings record by its table: each row's bounds, choices
// and check (while its .onlyWhen switch is on), then the file's rules. The
// page shows the refusal's page text in its error box; the admin command
// ends with its admin text and status 2.
#include <string>
#include <vector>

#include "SettingsRecord.h"

struct SettingsRefusal {
    int row = -1;  // the row refused; -1 for a rule, or when nothing is refused
    std::string page;
    std::string admin;

    bool refused() const { return !page.empty() || !admin.empty(); }
};

// A view over the records given: of(file) answers the one added for that
// file (std::out_of_range when there is none).
class SettingsRecords : public SettingsView {
public:
    SettingsRecords() = default;
    explicit SettingsRecords(const SettingsRecord& record);
    void add(const SettingsRecord& record);
    const SettingsRecord& of(const SettingsFile& file) const override;

private:
    std::vector<const SettingsRecord*> records;
};

namespace SettingsCheck {

// The first refusal of the record's rows in table order, then of its file's
// rules (seen with the other files of the view); nothing refused: row -1
// and empty texts.
SettingsRefusal first(const SettingsRecord& record, const SettingsView& settings);
// The rows only, or the rules only.
SettingsRefusal ofRows(const SettingsRecord& record);
SettingsRefusal ofRules(const SettingsRecord& record, const SettingsView& settings);
// Whether a rule holds for the record (true while its switch is off).
bool holds(const SettingsRule& rule, const SettingsRecord& record, const SettingsView& settings);

}  // namespace SettingsCheck
