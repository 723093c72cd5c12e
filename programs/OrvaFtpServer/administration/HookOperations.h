#pragma once
// The operations on hooks (orva-ftpd-admin hooks ..., the admin API's
// /hooks, the web console's hooks page): list, add, remove and test, on the
// hooks file of an installation's data folder (HooksFile.h), answered as an
// outcome. A hook's words are those of its rows (HookFields.h), named by
// the rows' elements ("events", "command", "secretFile"...), which are
// also the fields a refusal names; a hook is named by its id. status tells
// what became of the hooks' deliveries, from the journal the server keeps
// in the data folder (HookJournal.h). A running
// server takes an added or removed hook at once (its edits are its own:
// RunningInstallation.h).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../hooks/HookAction.h"
#include "../records/SettingsRecord.h"
#include "AdminError.h"
#include "AdminInstallation.h"

// What an added hook says (words in UTF-8, as typed): the word of each row
// by its element; a switch as on/off.
struct HookEdit {
    std::vector<std::pair<std::string, std::string>> words;

    void give(const std::string& element, const std::string& word) { words.emplace_back(element, word); }
};

// The made-up event a test of a hook runs on: its kind (else the hook's
// first), its account (else the hook's, else "test") and path.
struct HookTrial {
    std::optional<std::string> event;
    std::optional<std::string> account;
    std::optional<std::string> path;
};

namespace HookOperations {

// The hooks that read whole; those left out of the file are warned of.
AdminOutcome list(AdminInstallation& installation, std::vector<SettingsRecord>& hooks);
// A hook as JSON: its rows by element, numbers and switches as such, texts
// in UTF-8.
nlohmann::json toJson(const SettingsRecord& hook);

// id receives the new hook's.
AdminOutcome add(AdminInstallation& installation, const HookEdit& edit, long long& id);
// A hook is added at a version no hook of the file had (HooksFile.h);
// expected: the version its remover
// read (RecordVersions.h), refused as STALE when the hook is at another.
AdminOutcome remove(AdminInstallation& installation, const std::string& id,
                    const std::optional<int>& expected = std::nullopt);
// One hook by its id (UNKNOWN when there is none).
AdminOutcome find(AdminInstallation& installation, const std::string& id, SettingsRecord& hook);
// Runs the hook's action once, here, on a made-up event; outcome receives
// what came of it (a hook that fails is still a test done).
AdminOutcome test(AdminInstallation& installation, const std::string& id, const HookTrial& trial,
                  HookAction::Outcome& outcome);

// The deliveries' state: over all hooks and for each hook, how many are
// queued (not tried yet), retrying, delivered and failed (dead letters),
// and the last error; then the deliveries retrying and the dead letters
// (the newest LISTED of each), each with its event's id, kind, path and
// node, its tries, its error and when (the next try, or the end), as
//   {"queued":N,"retrying":N,"delivered":N,"failed":N,
//    "hooks":[{"id":H,"queued":N,...,"last_error":"...","last_error_at":"ISO"}],
//    "retrying_deliveries":[...],"dead_letters":[...]}
constexpr std::size_t LISTED = 100;
AdminOutcome status(AdminInstallation& installation, nlohmann::json& status);

}  // namespace HookOperations
