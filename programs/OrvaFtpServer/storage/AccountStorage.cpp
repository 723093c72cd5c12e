#include "AccountStorage.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include <utility>

#include "../records/AccountMounts.h"
#include "../records/HomeFolder.h"
#include "../records/StorageChoice.h"
#include "ObjectStores.h"
#include "orva3/azureblob/BlobStorage.h"
#include "orva3/storage/LocalStorage.h"
#include "orva3/storage/MountedStorage.h"
#include "orva3/storage/ObjectKeys.h"

namespace AccountStorage {

namespace {

Wrapper& wrapper()
{
    static Wrapper kept;
    return kept;
}

// Where an object choice's keys are, its store found.
orva3::storage::StorageLocation objectLocation(const StorageChoice::Object& choice, const ObjectStores::Store& store)
{
    if (!store.azure)
        return orva3::storage::StorageLocation::object(choice.store, store.endpoint.bucket,
                                                       store.prefix + choice.prefix);
    // An Azure container is known by its account too, and shown as its
    // blobs' locations are (BlobClient::location).
    orva3::storage::StorageLocation location = orva3::storage::StorageLocation::object(
        choice.store, store.blob.account + "/" + store.blob.container, store.prefix + choice.prefix);
    location.shown = "azure://" + location.bucket + "/" + location.where;
    return location;
}

// The storage of the keys below prefix in a store of either kind; its
// reachable() asked when reason is given (false: the store did not answer).
std::unique_ptr<orva3::storage::Storage> objectStorage(const ObjectStores::Store& store, const std::string& prefix,
                                                       std::string* reason)
{
    if (store.azure) {
        auto storage = std::make_unique<orva3::azureblob::BlobStorage>(store.blob, prefix, store.limits);
        if (reason != nullptr && !storage->reachable(*reason)) return nullptr;
        return storage;
    }
    auto storage = std::make_unique<orva3::objectstore::ObjectStorage>(store.endpoint, prefix, store.limits);
    if (reason != nullptr && !storage->reachable(*reason)) return nullptr;
    return storage;
}

// A local home's location: its path as the records name it.
orva3::storage::StorageLocation localLocation(const DataAccount& account, const std::string& rootDir,
                                              std::string& text)
{
    return orva3::storage::StorageLocation::local(
        HomeFolder::path(rootDir, account.getUserDir(), account.getName(), text));
}

// The account's keys in its object store. Nothing is made: a prefix is
// there as soon as a key below it is.
Home openObject(const DataAccount& account, const StorageChoice::Object& choice)
{
    Home home;
    home.found = Found::REFUSED;
    ObjectStores::Store store;
    if (!ObjectStores::find(choice.store, store, home.reason)) return home;
    home.location = objectLocation(choice, store);
    home.path = home.location.shown;
    home.text = "/";
    std::unique_ptr<orva3::storage::Storage> storage = objectStorage(store, store.prefix + choice.prefix, &home.reason);
    if (storage == nullptr) {
        home.found = Found::AWAY;
        return home;
    }
    home.found = Found::OPENED;
    home.storage = std::move(storage);
    if (wrapper()) home.storage = wrapper()(std::move(home.storage), account);
    return home;
}

// One mount's storage: a local folder below the root, found beneath the
// root's descriptor as a home is, or the keys below a store's prefix.
// Null with why (away: the store did not answer).
std::unique_ptr<orva3::storage::Storage> openMount(const AccountMounts::Mount& mount, const DataAccount& account,
                                                   const std::string& rootDir, bool& away, std::string& why)
{
    if (mount.isLocal()) {
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        std::string text;
        const std::string path = HomeFolder::path(rootDir, mount.folder(), account.getName(), text);
        orva3::file::RootDescriptor folder;
        if (HomeFolder::open(rootDir, path, folder) != HomeFolder::Found::OPENED) {
            why = "the mounted folder " + mount.folder() + " is no folder below the FTP root";
            return nullptr;
        }
        return std::make_unique<orva3::storage::LocalStorage>(path, std::move(folder));
    }
    StorageChoice::Object choice;
    ObjectStores::Store store;
    if (!StorageChoice::readObject(mount.storage, choice) || !ObjectStores::find(choice.store, store, why)) {
        if (why.empty()) why = "the mount's storage does not read: " + mount.storage;
        return nullptr;
    }
    std::unique_ptr<orva3::storage::Storage> storage = objectStorage(store, store.prefix + choice.prefix, &why);
    away = storage == nullptr;
    return storage;
}

// The home with the account's mounts in its tree; every mount opens or the
// home is not given (a path below a mount that did not open must never
// reach the home's folder of that name).
void mountInto(Home& home, const DataAccount& account, const std::string& rootDir)
{
    const std::vector<AccountMounts::Mount> mounts = AccountMounts::read(account.getLimits().mounts);
    if (mounts.empty() || home.storage == nullptr) return;
    std::vector<orva3::storage::MountedStorage::Mount> opened;
    for (const AccountMounts::Mount& mount : mounts) {
        bool away = false;
        std::string why;
        std::unique_ptr<orva3::storage::Storage> storage = openMount(mount, account, rootDir, away, why);
        if (storage == nullptr) {
            home.storage.reset();
            home.found = away ? Found::AWAY : Found::REFUSED;
            home.reason = "the mount " + mount.path + ": " + (why.empty() ? std::string("it does not open") : why);
            return;
        }
        if (wrapper()) storage = wrapper()(std::move(storage), account);
        // The tree's folders are UTF-8, as placeOf names them.
        std::string path;
        if (!win32::cp932::toUtf8(mount.path, path)) path = mount.path;
        opened.push_back({path, std::move(storage)});
    }
    home.storage = std::make_unique<orva3::storage::MountedStorage>(std::move(home.storage), std::move(opened));
}

Home openHome(const DataAccount& account, const std::string& rootDir, bool make);
orva3::storage::StorageLocation homeLocationOf(const DataAccount& account, const std::string& rootDir);

}  // namespace

Home open(const DataAccount& account, const std::string& rootDir, bool make)
{
    Home home = openHome(account, rootDir, make);
    home.location.mounts = account.getLimits().mounts;
    mountInto(home, account, rootDir);
    return home;
}

namespace {

Home openHome(const DataAccount& account, const std::string& rootDir, bool make)
{
    const std::string& storage = account.getLimits().storage;
    if (!StorageChoice::isLocal(storage)) {
        StorageChoice::Object choice;
        if (!StorageChoice::readObject(storage, choice)) {
            Home home;
            home.found = Found::REFUSED;
            home.reason = "an account storage neither local nor object:STORE/PREFIX";
            return home;
        }
        return openObject(account, choice);
    }
    // The records' texts, and the home's checks, are the system's.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    Home home;
    home.location = localLocation(account, rootDir, home.text);
    home.path = home.location.where;
    orva3::file::RootDescriptor folder;
    switch (HomeFolder::open(rootDir, home.path, folder)) {
    case HomeFolder::Found::OPENED:
        home.found = Found::OPENED;
        break;
    case HomeFolder::Found::MISSING:
        home.found = make && HomeFolder::make(rootDir, home.text, folder) ? Found::MADE : Found::MISSING;
        break;
    case HomeFolder::Found::REFUSED:
        home.found = Found::REFUSED;
        break;
    }
    if (home.found != Found::OPENED && home.found != Found::MADE) return home;
    // The folder found, not its path, is the storage's root from now on.
    home.storage = std::make_unique<orva3::storage::LocalStorage>(home.path, std::move(folder));
    if (wrapper()) home.storage = wrapper()(std::move(home.storage), account);
    return home;
}

}  // namespace

orva3::storage::StorageLocation locationOf(const DataAccount& account, const std::string& rootDir)
{
    orva3::storage::StorageLocation location = homeLocationOf(account, rootDir);
    if (location.kind != orva3::storage::StorageLocation::Kind::NONE) location.mounts = account.getLimits().mounts;
    return location;
}

namespace {

orva3::storage::StorageLocation homeLocationOf(const DataAccount& account, const std::string& rootDir)
{
    const std::string& storage = account.getLimits().storage;
    if (!StorageChoice::isLocal(storage)) {
        StorageChoice::Object choice;
        ObjectStores::Store store;
        std::string reason;
        if (!StorageChoice::readObject(storage, choice) || !ObjectStores::find(choice.store, store, reason)) return {};
        return objectLocation(choice, store);
    }
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    std::string text;
    return localLocation(account, rootDir, text);
}

}  // namespace

std::unique_ptr<orva3::storage::Storage> openBelowHome(const DataAccount& account, const std::string& rootDir,
                                                       const std::string& below)
{
    // A folder at or below a mount point is the mount's, never the home's
    // folder of that name: opened as the home of an account whose storage
    // is the mount's.
    const std::vector<AccountMounts::Mount> mounts = AccountMounts::read(account.getLimits().mounts);
    const AccountMounts::Mount* deepest = nullptr;
    std::string point;
    for (const AccountMounts::Mount& mount : mounts) {
        std::string folder;
        if (!win32::cp932::toUtf8(mount.path.substr(1), folder)) continue;
        if (below != folder && below.compare(0, folder.size() + 1, folder + "/") != 0) continue;
        if (deepest != nullptr && folder.size() <= point.size()) continue;
        deepest = &mount;
        point = folder;
    }
    if (deepest != nullptr) {
        const AccountMounts::Mount& mount = *deepest;
        DataAccount mounted = account;
        mounted.limits().mounts.clear();
        if (mount.isLocal()) {
            mounted.setUserDir(mount.folder());
            mounted.limits().storage.clear();
        } else {
            mounted.limits().storage = mount.storage;
        }
        return openBelowHome(mounted, rootDir, below == point ? std::string() : below.substr(point.size() + 1));
    }
    // A home in an object store: the keys below the folder's own prefix,
    // never a local folder of the same name.
    const std::string& storage = account.getLimits().storage;
    if (!StorageChoice::isLocal(storage)) {
        StorageChoice::Object choice;
        ObjectStores::Store store;
        std::string reason;
        std::string prefix;
        if (!StorageChoice::readObject(storage, choice) || !ObjectStores::find(choice.store, store, reason) ||
            !orva3::storage::ObjectKeys::normalPrefix(choice.prefix + below, prefix)) {
            return nullptr;
        }
        return objectStorage(store, store.prefix + prefix, nullptr);
    }
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    std::string text;
    const std::string homePath = HomeFolder::path(rootDir, account.getUserDir(), account.getName(), text);
    orva3::file::RootDescriptor home;
    if (HomeFolder::open(rootDir, homePath, home) != HomeFolder::Found::OPENED) return nullptr;
    // The records name the folder in the system's text, as the home.
    std::string systemBelow;
    if (!win32::cp932::fromUtf8Reversible(below, systemBelow)) return nullptr;
    for (char& each : systemBelow)
        if (each == '/') each = '\\';
    orva3::file::RootDescriptor folder;
    if (!below.empty() && !folder.openBeneath(home, below)) return nullptr;
    if (below.empty()) folder = std::move(home);
    const std::string path = systemBelow.empty() ? homePath : homePath + "\\" + systemBelow;
    return std::make_unique<orva3::storage::LocalStorage>(path, std::move(folder));
}

void setWrapper(Wrapper value)
{
    wrapper() = std::move(value);
}

}  // namespace AccountStorage
