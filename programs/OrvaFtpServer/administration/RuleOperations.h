#pragma once
// The operations on failure rules (orva-ftpd-admin rule ..., the admin
// API's /rules, the web console's rules page): add, change, move, enable,
// disable and remove, on an installation (AdminInstallation.h), answered as
// an outcome. The rule's words are checked before the data folder is looked
// at; a rule is named by its id.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../records/DataFailureList.h"
#include "AdminError.h"
#include "AdminInstallation.h"

// What an add or a change of a rule says (words in UTF-8, as typed): its
// name and kind (one of RuleOperations::kinds()), the options of its fields
// by key ("code", "message", "user", "address", "method", "option"), no
// reply in place of a code, and whether it is on.
struct RuleEdit {
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::vector<std::pair<std::string, std::string>> options;
    bool noReply = false;
    std::optional<bool> enabled;
    // Where among the rules it goes (1: first); unless said, an added rule
    // goes last and a changed one stays.
    std::optional<std::string> position;
    // The command line's usage, said when neither a code nor no reply is given.
    std::string usage;
    // A change's: the rule's version its editor read (RecordVersions.h);
    // one another wrote since is refused as STALE. None: not checked.
    std::optional<int> version;

    void give(const std::string& key, const std::string& word) { options.emplace_back(key, word); }
    bool given(const std::string& key) const;
};

namespace RuleOperations {

// The request kinds by their names, in the records' order: connect, login,
// download, upload, delete, rename, logout, other.
const std::vector<std::string>& kinds();
// A kind's name ("?" for none).
const char* kindName(int kind);

// id receives the new rule's. A change needs something to change.
AdminOutcome add(AdminInstallation& installation, const RuleEdit& edit, int& id);
// The words of an add as add checks them before it looks at the data
// folder (for a caller that hands the add on).
AdminOutcome checkAdd(const RuleEdit& edit);
AdminOutcome change(AdminInstallation& installation, const std::string& id, const RuleEdit& edit);
// To the position (1: first) among the rules, the others keeping their order.
// The edits of one rule take its editor's version (expected) as a change
// does, and move it on.
AdminOutcome move(AdminInstallation& installation, const std::string& id, const std::string& position,
                  const std::optional<int>& expected = std::nullopt);
AdminOutcome setEnabled(AdminInstallation& installation, const std::string& id, bool enabled,
                        const std::optional<int>& expected = std::nullopt);
AdminOutcome remove(AdminInstallation& installation, const std::string& id,
                    const std::optional<int>& expected = std::nullopt);

// The rules as an editor gives them whole, in their order (the settings
// window's Failure-rules page): the fields each added or changed rule
// changed are checked by their rows (its code while it replies), each is
// told ("rule 3 added", "... changed", "... removed", and when the order
// changed), and the list written as one edit.
// With base, what others changed since the copy was taken is kept as
// AccountOperations::replace keeps it.
AdminOutcome replace(AdminInstallation& installation, const DataFailureList& rules,
                     const DataFailureList* base = nullptr);

}  // namespace RuleOperations
