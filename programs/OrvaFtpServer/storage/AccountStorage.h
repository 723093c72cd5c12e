#pragma once
// An account's storage: the one place above library/orva3/storage that
// knows which storage an account's home is and makes it, for every part that
// reaches an account's files: the login (AccountLogin), the count of a
// home's quota usage (AccountHomeCount: a login's first count, rescan,
// `account show`) and `account add --make-dir`. Everyone else asks the
// storage it is handed (its capabilities, its FolderKey), never which kind
// it is.
//
// An account's home is a folder of the local disk below the settings' FTP
// root, found beneath the root's descriptor (HomeFolder) and held as that
// descriptor by a LocalStorage: a local process that swaps the home, or a
// folder above it, for a link between a check and an open leads nobody out
// of the root. Or, when the account's storage says "object:STORE/PREFIX",
// the keys below the store's prefix and the account's in an object store
// (ObjectStores, ObjectStorage): asked once whether it answers (AWAY when
// not); its path is the prefix's location ("s3://bucket/prefix/").
//
// Threads: any; open runs under the system's name encoding (Shift_JIS) for
// the records' texts. setWrapper is set before the first session begins.
#include <functional>
#include <memory>
#include <string>

#include "../records/DataAccount.h"
#include "orva3/storage/Storage.h"
#include "orva3/storage/StorageLocation.h"

namespace AccountStorage {

// What open found of a home.
enum class Found {
    OPENED,   // the home is there: its storage made
    MADE,     // it was not there, make was asked, and it has been made
    MISSING,  // nothing there (and nothing made)
    REFUSED,  // something else: no folder, a link that leads out, no right
    AWAY,     // its object store did not answer (for now: try again later)
};

struct Home {
    Found found = Found::MISSING;
    // The home as the records name it: its path (system text) and its
    // text below the root (see HomeFolder::path).
    std::string path;
    std::string text;
    // Where its files are, whatever was found there (NONE: an object
    // store that could not be read).
    orva3::storage::StorageLocation location;
    // OPENED and MADE: the home's files, the current folder at the home.
    std::unique_ptr<orva3::storage::Storage> storage;
    // AWAY and a REFUSED object storage: why, for the records.
    std::string reason;
};

// The account's home below the root (the settings' root, system text):
// found, or made first (with the folders on the way) when it is missing and
// make says so.
Home open(const DataAccount& account, const std::string& rootDir, bool make);

// Where open would find the account's home now, nothing opened or asked
// of a store: what a session's location is compared with after an edit.
// NONE when its object store's settings do not read.
orva3::storage::StorageLocation locationOf(const DataAccount& account, const std::string& rootDir);

// The folder below an account's home (names below the home in UTF-8,
// "inbox/2026", "" the home itself), found beneath the home's descriptor
// (links on the way followed while they stay beneath the home), or for a
// home in an object store the keys below the folder's prefix, as a
// storage of its own, rooted there: what a share link of the folder
// reaches. Null when it is no folder there.
std::unique_ptr<orva3::storage::Storage> openBelowHome(const DataAccount& account, const std::string& rootDir,
                                                       const std::string& below);

// What every storage open makes passes through from now on (null: nothing
// does). For a test build's server only: the shipped programs never set it.
using Wrapper = std::function<std::unique_ptr<orva3::storage::Storage>(std::unique_ptr<orva3::storage::Storage>,
                                                                       const DataAccount&)>;
void setWrapper(Wrapper wrapper);

}  // namespace AccountStorage
