/*
 * Lists, adds, removes and tries out the hooks of an installation's hooks file, and sums up how
 * their deliveries fare. The operations read the file through readHooks, which refuses a broken
 * one; add and remove then change the list in memory and write it whole between beginEdit and
 * finishEdit. A test runs one hook on a made-up event without writing the file. The status joins
 * the file's hooks with deliveries and tallies from this node's journal or the site's store.
 */
#include "HookOperations.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>

#include "../hooks/HookFields.h"
#include "../hooks/HookJournal.h"
#include "../hooks/HookSiteQueue.h"
#include "../store/StoreAccess.h"
#include "../store/StoreSchema.h"
#include "../hooks/HooksFile.h"
#include "AdminWords.h"
#include "RecordVersions.h"

namespace HookOperations {

namespace {

[[noreturn]] void refuseInput(const std::string& message, const std::string& field = {})
{
    refuseAdmin(AdminRefusal::INPUT, message, field);
}

// Holds the word to 1 through 1000000000, so that 0 is refused as bad input rather than looked up.
long long idOf(const std::string& word)
{
    return AdminWords::toNumber(word, 1, 1000000000, "the hook's number", "id");
}

// The file's hooks: one that is there but is no hooks file is refused,
// never written over.
std::vector<SettingsRecord> readHooks(AdminInstallation& installation)
{
    HooksFile::Read read = installation.readHooks();
    if (read.broken)
        refuseAdmin(AdminRefusal::FAILED,
                    AdminWords::toShown(HooksFile::pathIn(installation.getDataDir())) + " is not a hooks file");
    // Hooks refused one by one are only warned of and the others go on, so the returned list may
    // be shorter than the file's.
    for (const std::string& why : read.refusals) installation.warn("left out: " + AdminWords::toShown(why));
    return read.hooks;
}

// A missing id is refused here, so callers need not compare with end() and may dereference at
// once. The iterator points into the caller's vector and holds only until that vector is changed.
std::vector<SettingsRecord>::iterator find(std::vector<SettingsRecord>& hooks, long long id)
{
    const auto found = std::find_if(hooks.begin(), hooks.end(), [id](const SettingsRecord& hook) {
        return hook.getNumber(HookFields::ID) == id;
    });
    if (found == hooks.end())
        refuseAdmin(AdminRefusal::UNKNOWN, "no hook " + std::to_string(id) + " (see hooks list)", "id");
    return found;
}

// The hook the words make: each row's word held to the row, then what
// must hold between the rows, then its secret's file.
SettingsRecord hookOf(const HookEdit& edit, bool relativePaths)
{
    const SettingsFile& table = HookFields::table();
    SettingsRecord hook(table);
    // The id and the version are given by add, so a word for either is refused just as an unknown
    // element is.
    for (const auto& [element, word] : edit.words) {
        const int row = table.rowOfElement(element);
        if (row < 0 || row == HookFields::ID || row == HookFields::VERSION) refuseInput("no hook field " + element, element);
        hook.set(row, AdminWords::parseValue(table.rows[row], word, element, relativePaths));
    }
    std::string field;
    // Asked only when all words are set; inside the loop it could refuse a hook whose other half
    // of a pair had not been reached yet.
    const std::string why = HooksFile::refusal(hook, &field);
    if (!why.empty()) refuseInput(why, field);
    const std::string secretFile = hook.getText(HookFields::SECRET_FILE);
    if (!secretFile.empty()) {
        std::string secret;
        std::string reason;
        // The secret read is not kept. Reading it here makes an unusable file show when the hook
        // is added instead of at a later run.
        if (!HookAction::readSecret(AdminWords::toShown(secretFile), secret, reason))
            refuseInput(reason, table.rows[HookFields::SECRET_FILE].element);
    }
    return hook;
}

}  // namespace

AdminOutcome list(AdminInstallation& installation, std::vector<SettingsRecord>& hooks)
{
    return adminAttempt([&] { hooks = readHooks(installation); });
}

nlohmann::json toJson(const SettingsRecord& hook)
{
    const SettingsFile& table = HookFields::table();
    nlohmann::json one = nlohmann::json::object();
    // The index is also the row number that hook.get takes, so each row of the table gives one
    // member under its element's name, and a row added to the table appears without a change here.
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SettingRow& row = table.rows[i];
        const SettingValue value = hook.get(static_cast<int>(i));
        if (row.type == SettingType::NUMBER) {
            one[row.element] = value.number;
        } else if (row.type == SettingType::SWITCH) {
            // A switch is held as a number, and any value but 0 becomes true.
            one[row.element] = value.number != 0;
        } else {
            one[row.element] = AdminWords::toShown(value.text);
        }
    }
    return one;
}

AdminOutcome add(AdminInstallation& installation, const HookEdit& edit, long long& id)
{
    return adminAttempt([&] {
        // Made before beginEdit, so bad words are refused before an edit is opened.
        SettingsRecord hook = hookOf(edit, installation.takesRelativePaths());
        installation.beginEdit();
        std::vector<SettingsRecord> hooks = readHooks(installation);
        // A version no hook of this file had before: a remover who read a
        // removed hook of the same id is told, never takes this one.
        long long version = installation.readHooks().lastVersion;
        // The new id is one above the highest in the list: hooks 1 and 4 give 5. If 4 is removed
        // first, the next id is 2, so ids can come back and the version has to tell the old hook
        // from the new.
        id = 1;
        for (const SettingsRecord& each : hooks) {
            id = std::max(id, each.getNumber(HookFields::ID) + 1);
            version = std::max(version, each.getNumber(HookFields::VERSION));
        }
        hook.setNumber(HookFields::ID, id);
        // With a lastVersion of 7 and hooks at versions 3 and 9, the new hook gets 10. At
        // 1000000000 the count starts again at 1, which keeps it within the int that remove casts
        // it to.
        hook.setNumber(HookFields::VERSION, version < 1000000000 ? version + 1 : 1);
        hooks.push_back(hook);
        installation.writeHooks(hooks);
        installation.tell("hook " + std::to_string(id) + " added");
        installation.finishEdit();
    });
}

AdminOutcome remove(AdminInstallation& installation, const std::string& idWord, const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const long long id = idOf(idWord);
        // The edit begins before the read, so the list that is written back was read within it.
        installation.beginEdit();
        std::vector<SettingsRecord> hooks = readHooks(installation);
        const auto removed = find(hooks, id);
        // Compared before the erase, which leaves the iterator invalid. A version that does not
        // match leaves here with the file unwritten.
        RecordVersions::require(static_cast<int>(removed->getNumber(HookFields::VERSION)), expected, "hook",
                                std::to_string(id));
        hooks.erase(removed);
        installation.writeHooks(hooks);
        installation.tell("hook " + std::to_string(id) + " removed");
        installation.finishEdit();
    });
}

AdminOutcome find(AdminInstallation& installation, const std::string& idWord, SettingsRecord& hook)
{
    return adminAttempt([&] {
        std::vector<SettingsRecord> hooks = readHooks(installation);
        // Copied out, because the list the iterator points into ends with this lambda.
        hook = *find(hooks, idOf(idWord));
    });
}

AdminOutcome test(AdminInstallation& installation, const std::string& idWord, const HookTrial& trial,
                  HookAction::Outcome& outcome)
{
    return adminAttempt([&] {
        const long long id = idOf(idWord);
        std::vector<SettingsRecord> hooks = readHooks(installation);
        // HooksFile::hookOf turns the stored record into the Hook that can be run; the hookOf
        // above goes from an editor's words to a record.
        const Hook hook = HooksFile::hookOf(*find(hooks, id));
        orva3::session::Event event;
        if (trial.event) {
            if (!orva3::session::kindOfName(*trial.event, event.kind))
                refuseInput("no such event: " + *trial.event, "event");
        } else if (!hook.events.empty()) {
            // With no event named, the first one the hook lists is used; a hook that lists none
            // keeps the kind a new Event starts with.
            event.kind = hook.events.front();
        }
        event.time = std::time(nullptr);
        event.node = "test";
        event.protocol = "ftp";
        event.listener = "ftp";
        // The trial's account comes first, then the hook's own, then a placeholder, so a hook
        // bound to an account is by default tried with that account.
        event.account = trial.account ? *trial.account : (hook.account.empty() ? "test" : hook.account);
        event.user = event.account;
        // An address from a range reserved for documentation, so the test event points at no real
        // client.
        event.address = "192.0.2.1";
        event.port = 40000;
        event.path = trial.path ? *trial.path : "/test.txt";
        event.request = "TEST";
        event.reason = "a test of the hook";
        // What the run did is in outcome; the returned AdminOutcome tells of refusals on the way,
        // such as an unknown hook or event.
        outcome = HookAction::run(hook, event);
    });
}

namespace {

// Zero or less stands for no time and gives an empty string. Milliseconds are cut, not rounded, so
// 1999 counts as second 1. The Z in the format is right because gmtime_r breaks the time down in
// UTC.
std::string isoOfMs(long long ms)
{
    if (ms <= 0) return {};
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The caller names the time member, so one function serves both lists: next_try_at for retries,
// failed_at for dead letters. A member the event lacks comes out as an empty string instead of
// failing the whole status.
nlohmann::json deliveryJson(const HookDelivery& delivery, const char* when)
{
    return {{"hook", delivery.hook},
            {"event_id", delivery.event.value("event_id", std::string())},
            {"event", delivery.event.value("event", std::string())},
            {"path", delivery.event.value("path", std::string())},
            {"node", delivery.event.value("node", std::string())},
            {"attempts", delivery.attempts},
            {"error", delivery.error},
            {when, isoOfMs(delivery.at)}};
}

// The deliveries as the site's queue holds them, with what this node's
// journal keeps that has not reached it yet; the journal alone on the
// files, or on a store without the queue or out of reach.
HookJournalState deliveriesOf(AdminInstallation& installation)
{
    // Read first, because it is the whole answer in each of the early returns below.
    HookJournalState kept = HookJournal::read(HookJournal::pathIn(installation.getDataDir()));
    const DataStoreSettings store = installation.readStoreSettings();
    if (!store.isPostgresql()) return kept;
    HookJournalState site;
    try {
        const std::unique_ptr<StoreConnection> connection = StoreAccess::connect(store);
        if (!StoreSchema::uses(*connection, StoreSchema::HOOK_QUEUE)) return kept;
        site = HookSiteQueue::read(*connection);
    } catch (const StoreError& error) {
        installation.warn("the store cannot be reached (" + AdminWords::toShown(error.what()) +
                          "): this node's own deliveries alone");
        return kept;
    }
    // Keyed apart from the store's rows: only their number and fields count.
    for (auto& [seq, delivery] : kept.pending) site.pending[-seq] = std::move(delivery);
    // Only pending deliveries are taken over from the journal; the tallies and dead letters are
    // the store's alone. A journal delivery numbered 7 sits under -7, so it does not replace the
    // store's 7.
    return site;
}

}  // namespace

AdminOutcome status(AdminInstallation& installation, nlohmann::json& status)
{
    return adminAttempt([&] {
        const HookJournalState state = deliveriesOf(installation);
        struct Counts {
            long long queued = 0, retrying = 0, delivered = 0, failed = 0;
            std::string error;
            long long at = 0;
        };
        // Ordered by hook id, which is also the order of the hooks in the answer.
        std::map<long long, Counts> hooks;
        // The bare subscript makes an entry of zeros, so a hook without deliveries is listed too.
        // The loops below can add entries for ids the file no longer has.
        for (const SettingsRecord& hook : readHooks(installation)) hooks[hook.getNumber(HookFields::ID)];
        nlohmann::json retrying = nlohmann::json::array();
        for (const auto& [seq, delivery] : state.pending) {
            Counts& counts = hooks[delivery.hook];
            // A delivery with 0 attempts counts as queued, one with 1 or more as retrying, so none
            // is counted in both.
            ++(delivery.attempts > 0 ? counts.retrying : counts.queued);
            // The list stops at LISTED while the counter above goes on, so the count may be larger
            // than the list.
            if (delivery.attempts > 0 && retrying.size() < LISTED)
                retrying.push_back(deliveryJson(delivery, "next_try_at"));
        }
        for (const auto& [hook, tally] : state.tally) {
            Counts& counts = hooks[hook];
            // These two come from the kept tally, not from counting state.dead, so they do not
            // depend on how many dead letters are held.
            counts.delivered = tally.delivered;
            counts.failed = tally.failed;
            counts.error = tally.error;
            counts.at = tally.at;
        }
        nlohmann::json dead = nlohmann::json::array();
        // Walked from the back, so that when there are more than LISTED it is the entries at the
        // front that are left out.
        for (auto each = state.dead.rbegin(); each != state.dead.rend() && dead.size() < LISTED; ++each)
            dead.push_back(deliveryJson(*each, "failed_at"));
        Counts all;
        nlohmann::json perHook = nlohmann::json::array();
        for (const auto& [hook, counts] : hooks) {
            // Summed over the entries of the map, so the totals always agree with the per-hook
            // figures beside them.
            all.queued += counts.queued;
            all.retrying += counts.retrying;
            all.delivered += counts.delivered;
            all.failed += counts.failed;
            perHook.push_back({{"id", hook},
                               {"queued", counts.queued},
                               {"retrying", counts.retrying},
                               {"delivered", counts.delivered},
                               {"failed", counts.failed},
                               {"last_error", counts.error},
                               {"last_error_at", isoOfMs(counts.at)}});
        }
        // Assigned last, so a refusal earlier on leaves the caller's status as it was.
        status = {{"queued", all.queued},       {"retrying", all.retrying},
                  {"delivered", all.delivered}, {"failed", all.failed},
                  {"hooks", perHook},           {"retrying_deliveries", retrying},
                  {"dead_letters", dead}};
    });
}

}  // namespace HookOperations
