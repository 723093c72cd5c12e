#pragma once
// Where an account's files are kept, as one value: a folder of the local
// disk, or a prefix of keys in a named object store. Made by the one maker
// of an account's storage (AccountStorage) and kept by the session of its
// login, so that whether an account still leads to the same files is a
// comparison of two values, never of two texts of different kinds (a local
// path against "s3://bucket/prefix/").
#include <string>

namespace orva3::storage {

struct StorageLocation {
    enum class Kind {
        NONE,    // none known (before a login, or a storage that cannot be made)
        LOCAL,   // a folder of the local disk
        OBJECT,  // keys below a prefix in an object store
    };

    Kind kind = Kind::NONE;
    // OBJECT: the store's name in the settings ("main") and its bucket.
    std::string store;
    std::string bucket;
    // LOCAL: the folder's path as the records name it (system text).
    // OBJECT: the keys' prefix in the bucket ("site/acme/").
    std::string where;
    // As people are shown it (the sessions' views, the records): the
    // folder's path, or "s3://bucket/prefix/".
    std::string shown;
    // The storages mounted in the tree, as the account names them (its
    // mount table's text; empty: none): another table is another tree.
    std::string mounts;

    static StorageLocation local(const std::string& path);
    static StorageLocation object(const std::string& store, const std::string& bucket, const std::string& prefix);

    // The same files: the same kind, store, bucket, place and mounts (the
    // text shown follows from them). Two NONE are equal: ask kind first where
    // "unknown" must match nothing.
    bool operator==(const StorageLocation& other) const
    {
        return kind == other.kind && store == other.store && bucket == other.bucket && where == other.where &&
               mounts == other.mounts;
    }
};

}  // namespace orva3::storage
