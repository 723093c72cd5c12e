/*
 * Sends operations on share links either to the data folder's list (ShareList) or to the
 * PostgreSQL store (StoreShares), behind one set of functions. onPlace makes the choice anew at
 * every call and hands the store's branch a connection that connectionFor keeps per thread.
 * importFile stands apart: it copies from the file to a connection its caller supplies.
 */
#include "ShareSource.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "../store/StoreAccess.h"
#include "../store/StoreSchema.h"
#include "../store/StoreShares.h"

namespace ShareSource {

namespace {

// This thread's connection to the store and the settings it was made
// with; dropped when a statement fails, made again at the next use.
struct HeldConnection {
    std::string conninfo;
    std::string passwordFile;
    std::unique_ptr<StoreConnection> connection;
};

// One per thread, so no lock is needed and no two threads share a connection through it.
thread_local HeldConnection held;

StoreConnection& connectionFor(const DataStoreSettings& store)
{
    if (!held.connection || held.conninfo != store.getConnection() || held.passwordFile != store.getPasswordFile()) {
        // The old connection goes before the new one is made, and the settings are noted after: if
        // connecting throws, held stays empty and the next call tries again.
        held.connection.reset();
        held.connection = StoreAccess::connect(store);
        held.conninfo = store.getConnection();
        held.passwordFile = store.getPasswordFile();
    }
    return *held.connection;
}

// Runs filed() where the links are the data folder's, stored(connection)
// where they are the store's.
template <typename Filed, typename Stored>
auto onPlace(const DataStoreSettings& store, Filed filed, Stored stored)
{
    // The return type is deduced, so filed and stored must return the same type.
    if (!store.isPostgresql()) return filed();
    try {
        StoreConnection* connection = &connectionFor(store);
        // Read at every use: a store migrated meanwhile holds the links
        // from then on. A connection kept from before the store went away
        // fails here, where trying once more on a new one changes nothing.
        try {
            StoreSchema::version(*connection);
        } catch (const StoreError&) {
            // Only the version query is repeated. stored runs once at most, since repeating a
            // statement that changes links could apply it twice. A second failure goes to the
            // outer catch.
            held.connection.reset();
            connection = &connectionFor(store);
            StoreSchema::version(*connection);
        }
        // A store whose schema does not hold links yet leaves them in the data folder, though the
        // settings name PostgreSQL.
        if (!StoreSchema::uses(*connection, StoreSchema::SHARE_LINKS)) return filed();
        return stored(*connection);
    } catch (const StoreError&) {
        // A plain std::runtime_error thrown by stored passes by this catch, and the connection
        // stays held.
        held.connection.reset();
        throw;
    }
}

}  // namespace

std::vector<Share> read(const std::string& dataDir, const DataStoreSettings& store, const std::string& account)
{
    return onPlace(
        store, [&] { return ShareList::read(dataDir, account); },
        [&](StoreConnection& connection) { return StoreShares::read(connection, account); });
}

namespace {

// The token is left out because replaceAll has already matched on it. uses counts too: a link kept
// with 3 uses and given with 2 is unlike, and is made again with 2. A field not compared here
// could keep its old value in the store.
bool sameShare(const Share& one, const Share& other)
{
    return one.id == other.id && one.account == other.account && one.path == other.path && one.kind == other.kind &&
           one.folder == other.folder && one.created == other.created && one.expires == other.expires &&
           one.passwordHash == other.passwordHash && one.limit == other.limit && one.uses == other.uses &&
           one.addresses == other.addresses && one.madeBy == other.madeBy;
}

}  // namespace

void replaceAll(const std::string& dataDir, const DataStoreSettings& store, const std::vector<Share>& shares)
{
    onPlace(
        store, [&] { ShareList::replaceAll(dataDir, shares); },
        [&](StoreConnection& connection) {
            // Each share the store holds otherwise than given goes, and is
            // made again as given.
            for (const Share& kept : StoreShares::read(connection)) {
                // Say the store holds A, B and C and the list gives A unchanged, B altered and D:
                // this pass revokes B and C, and the next adds B and D.
                const auto given = std::find_if(shares.begin(), shares.end(),
                                                [&kept](const Share& each) { return each.token == kept.token; });
                if (given == shares.end() || !sameShare(*given, kept)) StoreShares::revoke(connection, kept.id);
            }
            // Shares left in place are found by their token and skipped; of two given with one
            // token, the first counts.
            for (const Share& share : shares)
                if (!StoreShares::findByToken(connection, share.token) && !StoreShares::add(connection, share))
                    throw std::runtime_error("the store did not take the share " + share.id);
        });
}

std::optional<Share> findByToken(const std::string& dataDir, const DataStoreSettings& store, const std::string& token)
{
    return onPlace(
        store, [&] { return ShareList::findByToken(dataDir, token); },
        [&](StoreConnection& connection) { return StoreShares::findByToken(connection, token); });
}

Share add(const std::string& dataDir, const DataStoreSettings& store, Share share, const std::string& password)
{
    return onPlace(
        store, [&] { return ShareList::add(dataDir, share, password); },
        [&](StoreConnection& connection) {
            // The record is built before it is stored, and returned, so the caller gets what the
            // store was given and not its own argument.
            const Share kept = ShareList::made(share, password);
            if (!StoreShares::add(connection, kept))
                throw std::runtime_error("the share's token or id is held already");
            return kept;
        });
}

std::optional<Share> revoke(const std::string& dataDir, const DataStoreSettings& store, const std::string& tokenOrId,
                            const std::string& account)
{
    return onPlace(
        store, [&] { return ShareList::revoke(dataDir, tokenOrId, account); },
        [&](StoreConnection& connection) { return StoreShares::revoke(connection, tokenOrId, account); });
}

std::size_t revokeAccount(const std::string& dataDir, const DataStoreSettings& store, const std::string& account)
{
    return onPlace(
        store, [&] { return ShareList::revokeAccount(dataDir, account); },
        [&](StoreConnection& connection) { return StoreShares::revokeAccount(connection, account); });
}

ShareList::Use take(const std::string& dataDir, const DataStoreSettings& store, const std::string& token)
{
    return onPlace(
        store, [&] { return ShareList::take(dataDir, token); },
        [&](StoreConnection& connection) { return StoreShares::take(connection, token); });
}

std::size_t importFile(const std::string& dataDir, StoreConnection& connection)
{
    std::size_t taken = 0;
    // A share the store does not take is passed over without an error and not counted: 5 in the
    // file with 2 held already gives 3.
    for (const Share& share : ShareList::read(dataDir))
        if (StoreShares::add(connection, share)) ++taken;
    return taken;
}

}  // namespace ShareSource
