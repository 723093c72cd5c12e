#pragma once
// An account's tree made of several storages: its home, and other storages
// mounted at folders of it ("/archive" the keys below a bucket's prefix,
// "/shared" a local folder other accounts mount too). A session sees one
// tree: a path at or below a mount point is the mount's, given to its
// storage from the mount's root (so its own root confines it, by descriptor
// or key prefix, as a home's does); every other path is the home's.
//
// What the tree shows of a mount: the folder listing the mount point's
// parent lists the mount point as a folder (in place of anything of that
// name in the home); the mount point is never removed, renamed, or moved
// over. Places (placeOf) are paths of the account's tree, so the account's
// folder rules name folders below a mount as they name the home's
// ("/archive/in"), and its guard judges them so.
//
// A move between two storages of the tree (the home and a mount, two
// mounts) is a copy, then the source removed: a file only (a folder moves
// within its own storage); the copy left nowhere when it fails, the source
// kept when the copy did not finish.
//
// Quota: measure, rootKey and space are the home's (each mount keeps its
// own quota; the session asks measureEntry of a mount point for it).
//
// Threads: as any storage, one at a time.
#include <memory>
#include <string>
#include <vector>

#include "orva3/storage/Storage.h"

namespace orva3::storage {

class MountedStorage : public Storage {
public:
    struct Mount {
        // "/archive": the folder of the tree it is seen at (UTF-8, "/"
        // first, no "." or ".." steps, no trailing "/"; never "/").
        std::string path;
        std::unique_ptr<Storage> storage;
    };

    // Mounts whose path is no such folder are left out.
    MountedStorage(std::unique_ptr<Storage> home, std::vector<Mount> mounts);

    // The path in its normal form for a mount point ("/" first, "/"
    // between names, no trailing "/"); empty when it is none (the root
    // itself, "." or ".." steps, an empty name).
    static std::string mountPath(const std::string& path);

    // What some storage of the tree can do (what a session offers before
    // a path is named); capabilitiesAt: what the storage a path leads to
    // can, which every request that names a path asks.
    Capabilities capabilities() const override;
    Capabilities capabilitiesAt(const std::string& path) const override;
    // A folder never moves to another storage of the tree (moveAcross).
    bool folderMoves(const std::string& from, const std::string& to) const override;
    bool changeFolder(const std::string& path) override;
    std::string currentFolder() override;
    std::string placeOf(const std::string& path) override;
    std::string entryPlaceOf(const std::string& path) override;
    void setGuard(std::shared_ptr<const PlaceGuard> guard) override;
    void endRequest() override;
    std::string location(const std::string& path) override;
    std::string diskPath(const std::string& location) override;
    NameProblem checkNewName(const std::string& path) const override;
    bool stat(const std::string& path, Entry& entry, Facts facts, Fault& fault) override;
    std::int64_t entrySize(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    std::unique_ptr<FileReader> openRead(const std::string& path, std::int64_t offset, Fault& fault) override;
    std::unique_ptr<FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                          Fault& fault, unsigned int newMode) override;
    using Storage::openWrite;
    std::unique_ptr<Listing> list(const std::string& path, Facts facts, Listed& listed) override;
    Fault makeFolder(const std::string& path, unsigned int mode) override;
    using Storage::makeFolder;
    Fault removeFolder(const std::string& path) override;
    Fault remove(const std::string& path) override;
    Fault rename(const std::string& from, const std::string& to) override;
    Fault renameOver(const std::string& from, const std::string& to) override;
    Fault setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode) override;
    std::string lastRefusal() const override;
    bool space(Space& space) override;
    bool measure(std::int64_t& bytes, std::int64_t& files) override;
    bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files) override;
    FolderKey rootKey() override;
    std::vector<FolderKey> holdingFolders(const std::string& path) override;

private:
    // Where a client path leads in the tree: the storage that holds it
    // (mount: its index, -1 the home), the path given to that storage
    // (from its root), and the path in the tree ("/archive/a").
    struct Routed {
        int mount = -1;
        std::string inner;
        std::string tree;
        bool folderAsked = false;  // the path ended in a separator
    };
    Routed route(const std::string& path) const;
    Storage& storageOf(const Routed& routed) const;
    // The tree's place of a storage's own place (a mount's "/a" is
    // "/archive/a"); empty stays empty.
    std::string treePlace(const Routed& routed, const std::string& inner) const;
    // The tree path is a mount point, or a folder that holds one: it never
    // goes away or moves.
    bool holdsMount(const std::string& tree) const;
    // A file copied from one storage to another, then removed at its
    // source (replace: onto a file of the target's name).
    Fault moveAcross(const Routed& from, const Routed& to, bool replace);

    std::unique_ptr<Storage> home_;
    std::vector<Mount> mounts_;
    std::string current_ = "/";
    std::string refusal_;
};

}  // namespace orva3::storage
