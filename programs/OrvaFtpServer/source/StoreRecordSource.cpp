/*
 * Keeps the account list, the failure rules, the site's settings and the bans in PostgreSQL, over
 * a connection made at the first call that needs it. beginEdit only raises a flag: the first list
 * read or write after it opens the transaction and takes the editors' lock in forList, and commit
 * closes it. Outside an edit the same methods run on the bare connection. What the store refuses
 * leaves through onTheStore as a RecordSourceError. The running server's calls do little here,
 * since its lists come through the follower that beginServing sets on the same settings.
 */
#include "StoreRecordSource.h"

#include "../store/StoreAccess.h"
#include "../store/StoreBanTable.h"
#include "../store/StoreLists.h"
#include "../store/StoreSchema.h"
#include "../store/StoreSiteSettings.h"

namespace {

// The store's answer, or the refusal with its reason.
template <typename Action>
decltype(auto) onTheStore(Action action)
{
    try {
        // decltype(auto) hands a reference through as a reference, which connection() needs to
        // give out the one connection itself.
        return action();
    } catch (const StoreError& error) {
        throw RecordSourceError(std::string(error.what()) + "; nothing changed", true);
    }
}

}  // namespace

StoreRecordSource::StoreRecordSource(const DataStoreSettings& settings) : settings(settings) {}

StoreRecordSource::~StoreRecordSource()
{
    // An edit never committed is rolled back before its connection goes.
    edit.reset();
}

StoreConnection& StoreRecordSource::connection(bool anyVersion)
{
    return onTheStore([&]() -> StoreConnection& {
        if (!connected) connected = StoreAccess::connect(settings);
        // Asked again at each call that needs a fitting schema, not just after connecting. A
        // refusal here leaves the connection made, so status can still use it.
        if (!anyVersion) StoreSchema::requireFit(*connected);
        return *connected;
    });
}

StoreConnection& StoreRecordSource::forList()
{
    StoreConnection& store = connection(false);
    // The second list of an edit finds the transaction open and joins it, so accounts and failure
    // rules are committed together. The lock comes before the caller's first read, so what an
    // editor reads is still true when it writes.
    if (editing && !edit) {
        onTheStore([&] {
            edit = std::make_unique<StoreTransaction>(store);
            StoreLists::lockForEdit(store);
        });
    }
    return store;
}

void StoreRecordSource::beginEdit()
{
    editing = true;
}

void StoreRecordSource::commit()
{
    // Lowered first, so that a list read after the commit opens no new transaction. An edit that
    // touched no list has nothing to commit and returns without asking the store.
    editing = false;
    if (!edit) return;
    onTheStore([&] { edit->commit(); });
    edit.reset();
}

DataAccountList StoreRecordSource::readAccounts()
{
    StoreConnection& store = forList();
    return onTheStore([&] { return StoreLists::loadAccounts(store); });
}

DataFailureList StoreRecordSource::readFailures()
{
    StoreConnection& store = forList();
    return onTheStore([&] { return StoreLists::loadFailures(store); });
}

void StoreRecordSource::writeAccounts(const DataAccountList& accounts)
{
    StoreConnection& store = forList();
    onTheStore([&] { StoreLists::saveAccounts(store, accounts); });
}

void StoreRecordSource::writeFailures(const DataFailureList& failures)
{
    StoreConnection& store = forList();
    onTheStore([&] { StoreLists::saveFailures(store, failures); });
}

void StoreRecordSource::writeSiteSettings(const std::vector<const SettingsRecord*>& records)
{
    StoreConnection& store = forList();
    onTheStore([&] { StoreSiteSettings::save(store, records); });
}

RecordSource::BanList StoreRecordSource::banList(long long memorySeconds)
{
    auto table = std::make_unique<StoreBanTable>(connection(false), "", memorySeconds);
    // Taken before the table is moved into the result. The failure text is asked for at the time
    // of the call, so it tells the latest error, and it may be called only while the table lives.
    const StoreBanTable* named = table.get();
    // The list shares the connection, so it goes on working after this source is gone.
    return {connected, std::move(table), [named] { return named->lastError() + "; nothing changed"; }};
}

void StoreRecordSource::status(const std::function<void(const std::string& line)>& say)
{
    // Said before connecting, so the admin sees which store is meant even when it cannot be
    // reached.
    say("store: postgresql (" + StoreConnection::describe(settings.getConnection()) + ")");
    StoreConnection& store = connection(true);
    onTheStore([&] {
        const StoreSchema::Level level = StoreSchema::level(store);
        const int version = level.version;
        // Whether this program runs on it, as a server of it would see it.
        const std::string unfit = StoreSchema::unfit(version, level.oldest);
        say("schema: version " + std::to_string(version) + " of " + std::to_string(StoreSchema::own()) +
            (level.oldest != 0 ? ", contracted for " + std::to_string(level.oldest) : std::string()) +
            (unfit.empty() ? std::string() : " (" + unfit + ")"));
        if (version == 0) return;
        const char* const counts[][2] = {{"accounts", "SELECT count(*) FROM account"},
                                         {"failure rules", "SELECT count(*) FROM failure_rule"},
                                         {"live sessions", "SELECT count(*) FROM live_session"},
                                         {"bans", "SELECT count(*) FROM ban"}};
        for (const auto& count : counts) {
            // A schema at version 1 is asked for its accounts and failure rules only; the other
            // two counts begin with version 2.
            if (version < 2 && (std::string(count[0]) == "live sessions" || std::string(count[0]) == "bans")) continue;
            say(std::string(count[0]) + ": " + std::to_string(store.exec(count[1]).number(0, 0)));
        }
    });
}

// The follower reads the lists when the server begins to serve, and again
// whenever they change.
std::optional<RecordSource::Lists> StoreRecordSource::readRunning(std::string& unread)
{
    unread.clear();
    return std::nullopt;
}

void StoreRecordSource::noteRunning() {}

void StoreRecordSource::beginServing(RecordFollower& follower)
{
    follower.follow(settings);
}

// The edit's own transaction wrote them.
std::vector<std::string> StoreRecordSource::writeRunning(const DataAccountList*, const DataFailureList*)
{
    return {};
}

// The store's lists change only by its editors.
std::vector<std::string> StoreRecordSource::writeBack(const DataAccountList&, const DataFailureList&)
{
    return {};
}
