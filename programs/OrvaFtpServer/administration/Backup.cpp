/*
 * Writes an installation's records into one JSON document and puts such a document back. Both
 * directions work kind by kind in the order of kinds(): make gathers each kind through currentOf,
 * and restore checks the document, reads every chosen kind and works out its changes before the
 * first write. Each kind is then written by its own operation and no single edit spans them, so a
 * refusal midway leaves the kinds before it restored. Helpers signal refusals by throwing, and
 * adminAttempt in make and restore hands them back as an outcome. Bans go through the functions of
 * Backup::Bans, which the caller supplies.
 */
#include "Backup.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>

#include "../hooks/HookFields.h"
#include "../hooks/HooksFile.h"
#include "../records/ObjectStoreSettings.h"
#include "../records/SettingsFiles.h"
#include "../records/StoreSettings.h"
#include "../records/ShareList.h"
#include "../source/ShareSource.h"
#include "AccountOperations.h"
#include "AdminWords.h"
#include "BackupRecords.h"
#include "BanOperations.h"
#include "ConsoleAdmins.h"
#include "GroupOperations.h"
#include "HookOperations.h"
#include "RuleOperations.h"
#include "SettingsOperations.h"

namespace {

using nlohmann::json;

// What keyCheck wraps: a backup whose keyCheck does not decode to it was
// wrapped under another installation's password key.
const char* const KEY_CHECK = "orva-ftpd-backup key check";

// The trailing Z is true only because gmtime_r gives UTC; it fills a struct of the caller's, so
// threads do not share a buffer. The epoch itself would read 1970-01-01T00:00:00Z.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Turns the refusal an operation returns back into an exception. It then leaves all the steps
// around it at once, so nothing after a refused operation runs.
template <typename Steps>
void run(const Steps& steps)
{
    const AdminOutcome outcome = steps();
    if (!outcome.done()) throw *outcome.refusal;
}

// A settings file's name in the backup: its path below the data folder,
// with forward slashes ("cnf/network.xml").
std::string fileKey(const SettingsFile& file)
{
    std::string key = file.path;
    std::replace(key.begin(), key.end(), '\\', '/');
    // A path of \cnf\network.xml is /cnf/network.xml by now and loses its leading slash here.
    // settingsPlans looks files up by the same key, so a change of this form would make it pass
    // over the files of existing backups.
    return key.substr(key.find_first_not_of('/'));
}

json settingsOf(AdminInstallation& installation)
{
    // Comes before all() is asked, here as in settingsPlans, so that the object stores of this
    // data folder are among the files listed.
    ObjectStoreSettings::discover(installation.getDataDir());
    json files = json::object();
    json stores = json::object();
    for (const SettingsFile* file : SettingsFiles::all()) {
        std::string store;
        const json rows = BackupRecords::settings(installation.readSettings(*file), installation.getDataDir());
        // Stores are kept by name and not by path, because a restore may have to create the file
        // of a store the installation does not have yet, and does so from the name.
        if (ObjectStoreSettings::isStoreFile(*file, &store))
            stores[store] = rows;
        else
            files[fileKey(*file)] = rows;
    }
    return {{"files", files}, {"objectStores", stores}};
}

std::vector<SettingsRecord> hooksOf(AdminInstallation& installation)
{
    std::vector<SettingsRecord> hooks;
    run([&] { return HookOperations::list(installation, hooks); });
    return hooks;
}

std::vector<Share> sharesOf(AdminInstallation& installation)
{
    try {
        return ShareSource::read(installation.getDataDir(), installation.readStoreSettings());
    } catch (const std::runtime_error& error) {
        // The share source reports failure by std::runtime_error, which becomes a refusal here
        // like that of the other kinds.
        refuseAdmin(AdminRefusal::FAILED, std::string("the share links do not read: ") + error.what());
    }
}

std::vector<ConsoleAdmins::Admin> adminsOf(AdminInstallation& installation)
{
    std::vector<ConsoleAdmins::Admin> admins;
    run([&] { return ConsoleAdmins::list(installation.getDataDir(), admins); });
    return admins;
}

// A kind's records as the installation holds them now, in the backup's form.
json currentOf(AdminInstallation& installation, const Backup::Bans& bans, const std::string& kind)
{
    if (kind == "accounts") return BackupRecords::accounts(installation.readAccounts(), false);
    if (kind == "groups") return BackupRecords::accounts(GroupOperations::read(installation), true);
    if (kind == "rules") return BackupRecords::rules(installation.readFailures());
    if (kind == "bans") return BackupRecords::bans(bans.list());
    if (kind == "hooks") return BackupRecords::hooks(hooksOf(installation));
    if (kind == "settings") return settingsOf(installation);
    if (kind == "shares") return BackupRecords::shares(sharesOf(installation));
    // Any kind not named above is taken for admins, so a new kind needs its own branch here, as it
    // does in write.
    return BackupRecords::admins(adminsOf(installation));
}

// --- differences ---

// The records of a kind by the name a change shows, each as compared: in
// the clear (in memory only), without what the installation counts by
// itself (an account's failed logins, a share's uses).
std::map<std::string, json> keyed(const std::string& kind, const json& records)
{
    std::map<std::string, json> byName;
    // Takes its record by value, so what is erased for the comparison stays in the document. A
    // record that is no JSON object makes erase throw, which restore reports as bad input.
    auto compared = [](json record) {
        record = BackupRecords::plain(record);
        if (record.contains("fields")) record["fields"].erase("failCount");
        record.erase("uses");
        return record;
    };
    if (kind == "accounts" || kind == "groups" || kind == "rules") {
        for (const json& record : records.value("records", json::array())) {
            // A name that is not a string is keyed by its JSON text instead of throwing here.
            // Rules are keyed by their id, as 7 for the rule with id 7, so renaming a rule shows
            // as changed and not as one removed and one added.
            const json name = record.value("fields", json::object()).value("name", json(""));
            const std::string key = kind == "rules" ? std::to_string(record.value("id", 0))
                                    : name.is_string()  ? name.get<std::string>()
                                                        : name.dump();
            byName[key] = compared(record);
        }
    } else if (kind == "bans") {
        // A ban is there or not: its times move with the clock.
        for (const json& ban : records) byName[ban.value("address", "")] = json::object();
    } else if (kind == "hooks") {
        for (const json& hook : records) {
            // An id may stand in the document as a number or as a string: 3 and "3" both give the
            // key 3, so the two forms meet as the same hook.
            const json id = hook.value(HookFields::table().rows[HookFields::ID].element, json(""));
            byName[id.is_string() ? id.get<std::string>() : id.dump()] = compared(hook);
        }
    } else if (kind == "shares") {
        for (const json& share : records) byName[share.value("id", "")] = compared(share);
    } else if (kind == "admins") {
        for (const json& admin : records) byName[admin.value("name", "")] = compared(admin);
    }
    return byName;
}

// A settings file of the backup as a record of its table: the record as
// it stands with the backup's rows an administrator sets put in.
struct SettingsPlan {
    // Not owned: it points at the settings file object that SettingsFiles or ObjectStoreSettings
    // hands out, and whose address also decides kept.
    const SettingsFile* file;
    std::string store;  // an object store's name; "" for another file
    bool kept;          // the file is among the installation's
    // The record as the installation has it now; only after takes the backup's rows, so the
    // differences between the two are exactly what a write would change.
    SettingsRecord before;
    SettingsRecord after;
};

// Runs twice in a restore, once to list the changes and once more in restoreSettings to write
// them, each time from the settings as they then are. It writes nothing itself.
std::vector<SettingsPlan> settingsPlans(AdminInstallation& installation, const json& wanted)
{
    ObjectStoreSettings::discover(installation.getDataDir());
    const std::vector<const SettingsFile*> all = SettingsFiles::all();
    std::vector<SettingsPlan> plans;
    auto plan = [&](const SettingsFile& file, const std::string& store, const json& rows) {
        // Membership goes by the address of the file object, not by its path, so it holds only
        // while the same object is handed out for the same file.
        SettingsPlan made{&file, store, std::find(all.begin(), all.end(), &file) != all.end(),
                          installation.readSettings(file), installation.readSettings(file)};
        BackupRecords::settingsInto(rows, made.after, installation.getDataDir(), true);
        plans.push_back(std::move(made));
    };
    const json files = wanted.value("files", json::object());
    for (const SettingsFile* file : all) {
        // Where the records live is this installation's choice, which the
        // restore writes into: a site's store stays a store.
        if (file == &StoreSettings::file()) continue;
        // A file the backup does not mention gets no plan and stays as it is. Store files are
        // passed over here, since they are taken from objectStores alone.
        const auto rows = files.find(fileKey(*file));
        if (rows != files.end() && !ObjectStoreSettings::isStoreFile(*file)) plan(*file, "", *rows);
    }
    const json stores = wanted.value("objectStores", json::object());
    for (const auto& [store, rows] : stores.items()) {
        std::string checked;
        // The name comes out of the document and is about to name a settings file, so it must be
        // accepted as the group object-store.NAME and also come back unchanged from that reading.
        if (!ObjectStoreSettings::storeOfGroup("object-store." + store, checked) || checked != store)
            refuseAdmin(AdminRefusal::INPUT, "the backup's object store " + store + " is not a store's name");
        plan(ObjectStoreSettings::file(store), store, rows);
    }
    return plans;
}

// A setting by its key ("port", "object-store.main.endpoint"); a store the
// installation has not by its name.
std::vector<Backup::Change> settingChanges(const std::vector<SettingsPlan>& plans)
{
    std::vector<Backup::Change> changes;
    for (const SettingsPlan& plan : plans) {
        // One line stands for the whole store, for there is no earlier file to compare its rows
        // with. Only store files can get here, since the others are planned from the
        // installation's own list.
        if (!plan.kept) {
            changes.push_back({"settings", "object-store." + plan.store, "added"});
            continue;
        }
        for (int row : plan.after.differences(plan.before))
            changes.push_back({"settings", plan.file->rows[static_cast<std::size_t>(row)].adminKey, "changed"});
    }
    return changes;
}

// Holding alice and bob while the backup has another bob and carol gives bob changed, carol added,
// then alice removed. Within each pass the order is that of the keys as text, so rule 10 comes
// before rule 2.
std::vector<Backup::Change> differences(const std::string& kind, const json& now, const json& wanted)
{
    const std::map<std::string, json> before = keyed(kind, now);
    const std::map<std::string, json> after = keyed(kind, wanted);
    std::vector<Backup::Change> changes;
    for (const auto& [name, record] : after) {
        const auto found = before.find(name);
        if (found == before.end())
            changes.push_back({kind, name, "added"});
        else if (found->second != record)
            changes.push_back({kind, name, "changed"});
    }
    if (kind != "settings")
        for (const auto& [name, record] : before)
            if (after.find(name) == after.end()) changes.push_back({kind, name, "removed"});
    return changes;
}

// The record a change names, as a person reads it ("account bob").
std::string shown(const Backup::Change& change)
{
    static const std::map<std::string, std::string> singular = {
        {"accounts", "account"}, {"groups", "group"}, {"rules", "rule"},     {"bans", "ban of"},
        {"hooks", "hook"},       {"settings", "setting"}, {"shares", "share"}, {"admins", "administrator"}};
    // The lookup throws for a kind missing from the table, so a new kind needs its word there.
    return singular.at(change.kind) + " " + change.name;
}

std::string dryLine(const Backup::Change& change)
{
    const std::string verb = change.change == "added" ? "add" : change.change == "changed" ? "change" : "remove";
    return "would " + verb + " " + shown(change);
}

// --- writes ---

void restoreAccounts(AdminInstallation& installation, const json& wanted)
{
    // For example, number 5 is bob here and carol in the backup: the first replace drops bob, the
    // second brings carol in under 5.
    const DataAccountList given = BackupRecords::accountsFrom(wanted, false);
    // An account kept under a number the backup gives another name is
    // removed first: an edit never turns one account into another
    // (anonymous or not) under its number.
    const DataAccountList current = installation.readAccounts();
    DataAccountList kept = current;
    bool removed = false;
    for (const DataAccount& account : current.getList()) {
        const DataAccount other = given.findById(account.getId());
        // The number is compared again because findById returns an account, not a success flag, so
        // what comes back must be shown to be the one asked for.
        if (other.getId() == account.getId() && other.getName() != account.getName()) {
            kept.remove(account.getName());
            removed = true;
        }
    }
    // A separate operation before the real one, and left out when no number changes its name, so
    // an ordinary restore replaces the list once.
    if (removed) run([&] { return AccountOperations::replace(installation, kept); });
    run([&] { return AccountOperations::replace(installation, given); });
}

void restoreHooks(AdminInstallation& installation, const json& wanted)
{
    std::vector<SettingsRecord> hooks = BackupRecords::hooksFrom(wanted);
    // Each hook is checked before the edit begins, so a hook that cannot be kept is refused
    // without the lock having been taken.
    for (const SettingsRecord& hook : hooks) {
        const std::string why = HooksFile::refusal(hook);
        if (!why.empty())
            refuseAdmin(AdminRefusal::INPUT, "the backup's hook " + std::to_string(hook.getNumber(HookFields::ID)) +
                                                 " cannot be kept: " + AdminWords::toShown(why));
    }
    // The edit begins before the file is read, so that the versions worked out below still hold
    // when the hooks are written. A refusal on the way never reaches finishEdit.
    installation.beginEdit();
    const HooksFile::Read read = installation.readHooks();
    if (read.broken)
        refuseAdmin(AdminRefusal::FAILED,
                    AdminWords::toShown(HooksFile::pathIn(installation.getDataDir())) + " is not a hooks file");
    // Versions as an edit moves them: a hook the restore leaves as it was
    // keeps its version, a changed one moves on, a new one starts beyond
    // every version the file gave.
    long long last = read.lastVersion;
    // With a last version of 7 in the file and hooks at 4 and 9, counting goes on from 9: the next
    // new or changed hook gets 10, the one after it 11.
    for (const SettingsRecord& old : read.hooks) last = std::max(last, old.getNumber(HookFields::VERSION));
    for (SettingsRecord& hook : hooks) {
        const auto old = std::find_if(read.hooks.begin(), read.hooks.end(), [&hook](const SettingsRecord& each) {
            return each.getNumber(HookFields::ID) == hook.getNumber(HookFields::ID);
        });
        if (old == read.hooks.end()) {
            hook.setNumber(HookFields::VERSION, ++last);
            continue;
        }
        // The old version goes in first, so that the comparison on the next line does not take the
        // version carried by the backup for a change.
        hook.setNumber(HookFields::VERSION, old->getNumber(HookFields::VERSION));
        if (!hook.differences(*old).empty()) hook.setNumber(HookFields::VERSION, ++last);
    }
    installation.writeHooks(hooks);
    installation.finishEdit();
}

// Works from the list of changes instead of replacing all bans, so an address banned both here and
// in the backup keeps the ban it has, with its times.
void restoreBans(const Backup::Bans& bans, const std::vector<Backup::Change>& changes, const json& wanted)
{
    const std::time_t now = std::time(nullptr);
    for (const Backup::Change& change : changes) {
        if (change.change == "removed") {
            bans.lift(change.name);
            continue;
        }
        // A ban is added by its length, so its end is turned into the seconds left: one ending 600
        // seconds from now is set for 600, and none for longer than MAX_SECONDS. One whose end has
        // passed is not set.
        for (const Ban& ban : BackupRecords::bansFrom(wanted))
            if (ban.address == change.name && ban.until > now)
                bans.add(ban.address, std::min<long long>(ban.until - now, BanOperations::MAX_SECONDS));
    }
}

void restoreSettings(AdminInstallation& installation, const json& wanted)
{
    for (const SettingsPlan& plan : settingsPlans(installation, wanted)) {
        // An unchanged file is not rewritten, but a store the installation lacks is written even
        // when its rows equal the defaults, since its file has to come into being.
        if (plan.kept && plan.after.differences(plan.before).empty()) continue;
        run([&] { return SettingsOperations::replace(installation, plan.after); });
        // Follows the write, so a store whose settings were refused is not kept; the name is empty
        // for files that belong to no store.
        if (!plan.store.empty()) ObjectStoreSettings::keep(plan.store);
    }
}

void restoreShares(AdminInstallation& installation, const json& wanted)
{
    const std::vector<Share> shares = BackupRecords::sharesFrom(wanted);
    try {
        ShareSource::replaceAll(installation.getDataDir(), installation.readStoreSettings(), shares);
    } catch (const std::invalid_argument& error) {
        // std::invalid_argument is not a std::runtime_error, so the two handlers never overlap:
        // the first blames the document, the second the store.
        refuseAdmin(AdminRefusal::INPUT, std::string("the backup's shares do not read: ") + error.what());
    } catch (const std::runtime_error& error) {
        refuseAdmin(AdminRefusal::FAILED, std::string("the share links cannot be written: ") + error.what());
    }
}

// Only bans make use of the changes; the other kinds are written from the document itself. The
// last line takes whatever kind is left as admins.
void write(AdminInstallation& installation, const Backup::Bans& bans, const std::string& kind, const json& wanted,
           const std::vector<Backup::Change>& changes)
{
    if (kind == "accounts") return restoreAccounts(installation, wanted);
    if (kind == "groups")
        return run([&] { return GroupOperations::replaceAll(installation, BackupRecords::accountsFrom(wanted, true)); });
    if (kind == "rules") return run([&] { return RuleOperations::replace(installation, BackupRecords::rulesFrom(wanted)); });
    if (kind == "bans") return restoreBans(bans, changes, wanted);
    if (kind == "hooks") return restoreHooks(installation, wanted);
    if (kind == "settings") return restoreSettings(installation, wanted);
    if (kind == "shares") return restoreShares(installation, wanted);
    run([&] { return ConsoleAdmins::replaceAll(installation.getDataDir(), BackupRecords::adminsFrom(wanted)); });
}

// Whether the operation that writes a kind says its own changes.
bool tellsItself(const std::string& kind)
{
    // restoreChecked stays silent about the changes of these kinds, which would otherwise be told
    // twice.
    return kind == "accounts" || kind == "rules";
}

// Goes from the general to the particular: the format, then the version, then the key, so that a
// file of some other kind is not reported as a problem of keys.
void checkDocument(const json& backup)
{
    // The test for an object comes first because value() throws on any other JSON type; a missing
    // format reads as null and is refused as well.
    if (!backup.is_object() || backup.value("format", json()) != Backup::FORMAT_NAME)
        refuseAdmin(AdminRefusal::INPUT, "not a backup of this server (its format is not orva-ftpd-backup)");
    const json version = backup.value("version", json());
    if (!version.is_number_integer() || version.get<long long>() < 1)
        refuseAdmin(AdminRefusal::INPUT, "the backup names no format version");
    if (version.get<long long>() > Backup::FORMAT_VERSION)
        refuseAdmin(AdminRefusal::INPUT, "the backup is of format version " + std::to_string(version.get<long long>()) +
                                             ", newer than this program reads (" +
                                             std::to_string(Backup::FORMAT_VERSION) +
                                             "): restore it with the program that made it or a newer one");
    // Must pass before any record is read, since the secrets in the records are wrapped under the
    // same key. It is FAILED and not INPUT because the remedy lies in the installation, not in the
    // document.
    std::string check;
    if (!BackupRecords::unwrap(backup.value("keyCheck", json()), check) || check != KEY_CHECK)
        refuseAdmin(AdminRefusal::FAILED,
                    "the backup's secrets are wrapped under another installation's password key: copy that key "
                    "here first (orva-ftpd-admin site keys copy --from DATADIR, the server stopped); nothing changed");
}

// The restore of a document whose every member is read as its kind's.
void restoreChecked(AdminInstallation& installation, const Backup::Bans& bans, const json& backup,
                    const Backup::Options& options, std::vector<Backup::Change>& changes);

}  // namespace

namespace Backup {

// Written by make and demanded by checkDocument, so a changed name would refuse every backup made
// before.
const char* const FORMAT_NAME = "orva-ftpd-backup";

// This is also the order of a restore: settings are written first, and groups before accounts. A
// kind added here needs its part in currentOf, keyed, write, shown and the reading step of
// restoreChecked.
const std::vector<std::string>& kinds()
{
    static const std::vector<std::string> all = {"settings", "groups", "accounts", "rules",
                                                 "hooks",    "bans",   "shares",   "admins"};
    return all;
}

// Repeated words fall together in the set. An empty set, given as Options::only, makes a restore
// take every kind the backup holds.
std::set<std::string> kindsOf(const std::string& words)
{
    std::set<std::string> chosen;
    for (const std::string& word : SettingRows::splitList(words)) {
        if (std::find(kinds().begin(), kinds().end(), word) == kinds().end())
            refuseAdmin(AdminRefusal::INPUT,
                        "no kind " + word + " (accounts, groups, rules, hooks, bans, settings, shares, admins)", "only");
        chosen.insert(word);
    }
    return chosen;
}

// The three functions hold a reference to the installation, so they must not be used after it is
// gone. They throw refusals, and the ban made or the addresses lifted are dropped, as a restore
// has no use for them.
Bans bansOf(AdminInstallation& installation)
{
    Bans bans;
    bans.list = [&installation] {
        std::vector<Ban> list;
        run([&] { return BanOperations::list(installation, list); });
        return list;
    };
    bans.add = [&installation](const std::string& address, long long seconds) {
        Ban made;
        run([&] { return BanOperations::add(installation, address, seconds, made); });
    };
    bans.lift = [&installation](const std::string& address) {
        std::vector<std::string> lifted;
        run([&] { return BanOperations::remove(installation, address, lifted); });
    };
    return bans;
}

AdminOutcome make(AdminInstallation& installation, const Bans& bans, json& backup)
{
    return adminAttempt([&] {
        // Built aside and moved out at the very end, so a kind that refuses leaves the caller's
        // document as it was.
        json made = {{"format", FORMAT_NAME},
                     {"version", FORMAT_VERSION},
                     {"created", utcNow()},
                     {"keyCheck", BackupRecords::wrap(KEY_CHECK)}};
        for (const std::string& kind : kinds()) made[kind] = currentOf(installation, bans, kind);
        backup = std::move(made);
    });
}

AdminOutcome restore(AdminInstallation& installation, const Bans& bans, const json& backup, const Options& options,
                     std::vector<Change>& changes)
{
    // Filled as the kinds are taken in turn, so when a later kind refuses, the caller still finds
    // the changes listed up to and including that kind.
    changes.clear();
    return adminAttempt([&] {
        try {
            // The JSON handler lies inside adminAttempt so that the refusal it throws becomes the
            // outcome like any other; an AdminError passes through it untouched.
            restoreChecked(installation, bans, backup, options, changes);
        } catch (const nlohmann::json::exception& error) {
            // A member of another type than its kind's, met where no check
            // of the reading named it: bad input all the same.
            refuseAdmin(AdminRefusal::INPUT, std::string("the backup does not read: ") + error.what());
        }
    });
}

}  // namespace Backup

namespace {

// Runs two passes over the chosen kinds. The first reads and compares all of them and may refuse
// freely; the second tells or writes, using the changes the first one found.
void restoreChecked(AdminInstallation& installation, const Backup::Bans& bans, const json& backup,
                    const Backup::Options& options, std::vector<Backup::Change>& changes)
{
    using Backup::Change;
    using Backup::kinds;
    checkDocument(backup);
    // A kind asked for by name must be in the document, whereas without a choice the missing ones
    // are simply passed over.
    for (const std::string& kind : options.only)
        if (!backup.contains(kind))
            refuseAdmin(AdminRefusal::INPUT, "the backup holds no " + kind, "only");
    // Every kind read before any is written: a kind that does not read
    // refuses the restore while nothing has changed yet.
    std::vector<std::string> chosen;
    // A kind the backup does not hold is left alone, which differs from one it holds with no
    // records: that one empties the installation's.
    for (const std::string& kind : kinds())
        if (backup.contains(kind) && (options.only.empty() || options.only.count(kind) != 0)) chosen.push_back(kind);
    std::map<std::string, std::vector<Change>> found;
    for (const std::string& kind : chosen) {
        const json& wanted = backup.at(kind);
        // The results of these calls are dropped: they are made for the refusals they throw.
        // Settings need no such call, for settingsPlans reads them a few lines below.
        if (kind == "accounts" || kind == "groups") BackupRecords::accountsFrom(wanted, kind == "groups");
        if (kind == "rules") BackupRecords::rulesFrom(wanted);
        if (kind == "hooks") BackupRecords::hooksFrom(wanted);
        if (kind == "bans") BackupRecords::bansFrom(wanted);
        if (kind == "shares") BackupRecords::sharesFrom(wanted);
        if (kind == "admins") BackupRecords::adminsFrom(wanted);
        // A field a newer program wrote is left out of what is restored:
        // said so, for the administrator may want that program instead.
        for (const std::string& field : BackupRecords::unknownFields(kind, wanted))
            installation.warn("the backup's " + kind + " hold the field " + field +
                              ", which this program does not know: it is left out");
        // Compared before any kind is written, so the changes listed are against the installation
        // as it stood when the restore began.
        found[kind] = kind == "settings" ? settingChanges(settingsPlans(installation, wanted))
                                         : differences(kind, currentOf(installation, bans, kind), wanted);
    }
    for (const std::string& kind : chosen) {
        const std::vector<Change>& kindChanges = found[kind];
        // Added before the write, so that the list also covers a kind whose write is then refused.
        changes.insert(changes.end(), kindChanges.begin(), kindChanges.end());
        // A dry run goes through the same reading and comparing as a real one and parts from it
        // only here, so it meets the same refusals up to this point.
        if (options.dryRun) {
            for (const Change& change : kindChanges) installation.tell(dryLine(change));
            continue;
        }
        // An unchanged kind is not written at all, so its operation does not run and its records
        // are not replaced by equal ones.
        if (kindChanges.empty()) continue;
        write(installation, bans, kind, backup.at(kind), kindChanges);
        if (!tellsItself(kind))
            for (const Change& change : kindChanges) installation.tell(shown(change) + " " + change.change);
    }
    if (changes.empty()) installation.tell(options.dryRun ? "nothing would change" : "nothing changed");
}

}  // namespace
