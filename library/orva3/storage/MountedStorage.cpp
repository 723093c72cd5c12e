#include "orva3/storage/MountedStorage.h"

#include <algorithm>
#include <utility>

namespace orva3::storage {

namespace {

// The names of a path, "." taken away and ".." stepping back (never above
// the root); whether it ended in a separator.
std::vector<std::string> namesOf(const std::string& path, bool& folderAsked)
{
    std::vector<std::string> names;
    std::string name;
    folderAsked = !path.empty() && (path.back() == '/' || path.back() == '\\');
    auto take = [&] {
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    };
    for (char each : path) {
        if (each == '/' || each == '\\') {
            take();
        } else {
            name += each;
        }
    }
    take();
    return names;
}

std::string joined(const std::vector<std::string>& names, std::size_t from = 0)
{
    std::string path;
    for (std::size_t i = from; i < names.size(); ++i) path += "/" + names[i];
    return path.empty() ? std::string("/") : path;
}

// The guard of the tree asked for a mount's places: a mount's "/a" is the
// tree's "/archive/a", where the account's rules name it.
class MountGuard : public PlaceGuard {
public:
    MountGuard(std::shared_ptr<const PlaceGuard> tree, std::string mount)
        : tree_(std::move(tree)), mount_(std::move(mount))
    {
    }
    bool admits(const std::string& place, Use use) const override
    {
        return tree_->admits(place == "/" || place.empty() ? mount_ : mount_ + place, use);
    }

private:
    const std::shared_ptr<const PlaceGuard> tree_;
    const std::string mount_;
};

// A folder's listing with the mount points it holds shown as folders (each
// in place of an entry of its name in the folder itself).
class MountListing : public Listing {
public:
    MountListing(std::unique_ptr<Listing> inner, std::vector<Entry> mounted)
        : inner_(std::move(inner)), mounted_(std::move(mounted))
    {
    }
    bool next(Entry& entry) override
    {
        while (inner_ != nullptr && inner_->next(entry)) {
            const bool hidden = std::any_of(mounted_.begin(), mounted_.end(),
                                            [&entry](const Entry& mount) { return mount.name == entry.name; });
            if (!hidden) return true;
        }
        if (shown_ >= mounted_.size()) return false;
        entry = mounted_[shown_++];
        return true;
    }

private:
    std::unique_ptr<Listing> inner_;
    std::vector<Entry> mounted_;
    std::size_t shown_ = 0;
};

constexpr int COPY_BLOCK = 256 * 1024;

}  // namespace

std::string MountedStorage::mountPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return {};
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (name == "." || name == "..") return {};
            if (!name.empty()) names.push_back(name);
            name.clear();
            continue;
        }
        if (path[i] == '\\' || static_cast<unsigned char>(path[i]) < 0x20) return {};
        name += path[i];
    }
    return names.empty() ? std::string() : joined(names);
}

MountedStorage::MountedStorage(std::unique_ptr<Storage> home, std::vector<Mount> mounts) : home_(std::move(home))
{
    for (Mount& mount : mounts) {
        mount.path = mountPath(mount.path);
        if (mount.path.empty() || mount.storage == nullptr) continue;
        if (std::any_of(mounts_.begin(), mounts_.end(), [&mount](const Mount& kept) { return kept.path == mount.path; }))
            continue;
        mounts_.push_back(std::move(mount));
    }
}

MountedStorage::Routed MountedStorage::route(const std::string& path) const
{
    Routed routed;
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    // The current folder is a path of the tree: a relative path is taken
    // from it, so ".." from a mount's root steps back into the home.
    std::vector<std::string> names = namesOf(absolute ? path : current_ + "/" + path, routed.folderAsked);
    routed.tree = joined(names);
    // The deepest mount point the path lies at or below.
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < mounts_.size(); ++i) {
        const std::string& mount = mounts_[i].path;
        const bool below = routed.tree == mount || routed.tree.compare(0, mount.size() + 1, mount + "/") == 0;
        if (below && mount.size() > deepest) {
            deepest = mount.size();
            routed.mount = static_cast<int>(i);
        }
    }
    if (routed.mount < 0) {
        routed.inner = routed.tree;
    } else {
        const std::string rest = routed.tree.substr(deepest);
        routed.inner = rest.empty() ? std::string("/") : rest;
    }
    if (routed.folderAsked && routed.inner != "/") routed.inner += "/";
    return routed;
}

Storage& MountedStorage::storageOf(const Routed& routed) const
{
    return routed.mount < 0 ? *home_ : *mounts_[static_cast<std::size_t>(routed.mount)].storage;
}

std::string MountedStorage::treePlace(const Routed& routed, const std::string& inner) const
{
    if (routed.mount < 0 || inner.empty()) return inner;
    const std::string& mount = mounts_[static_cast<std::size_t>(routed.mount)].path;
    return inner == "/" ? mount : mount + inner;
}

bool MountedStorage::holdsMount(const std::string& tree) const
{
    for (const Mount& mount : mounts_) {
        if (tree == "/" || mount.path == tree || mount.path.compare(0, tree.size() + 1, tree + "/") == 0) return true;
    }
    return false;
}

Storage::Capabilities MountedStorage::capabilities() const
{
    // What any storage of the tree can do: an engine offers it before a
    // path is named (FEAT, SFTP's extensions, a command served at all), and
    // asks capabilitiesAt of each path, refusing where that path's storage
    // cannot. The count at a login is the home's (each mount keeps its own).
    Capabilities any = home_->capabilities();
    for (const Mount& mount : mounts_) {
        const Capabilities its = mount.storage->capabilities();
        any.append = any.append || its.append;
        any.resume = any.resume || its.resume;
        any.writeAtOffset = any.writeAtOffset || its.writeAtOffset;
        any.folderRename = any.folderRename || its.folderRename;
        any.atomicRename = any.atomicRename || its.atomicRename;
        any.transmit = any.transmit || its.transmit;
        any.status = any.status || its.status;
        any.space = any.space || its.space;
        any.times = any.times || its.times;
    }
    return any;
}

Storage::Capabilities MountedStorage::capabilitiesAt(const std::string& path) const
{
    const Routed routed = route(path);
    return storageOf(routed).capabilitiesAt(routed.inner);
}

bool MountedStorage::folderMoves(const std::string& from, const std::string& to) const
{
    const Routed source = route(from);
    const Routed target = route(to);
    return source.mount == target.mount && storageOf(source).folderMoves(source.inner, target.inner);
}

bool MountedStorage::changeFolder(const std::string& path)
{
    const Routed routed = route(path);
    Storage& storage = storageOf(routed);
    if (!storage.changeFolder(routed.inner)) return false;
    const std::string inner = storage.currentFolder();
    if (inner.empty() || inner[0] != '/') return false;
    current_ = treePlace(routed, inner);
    return true;
}

std::string MountedStorage::currentFolder() { return current_; }

std::string MountedStorage::placeOf(const std::string& path)
{
    const Routed routed = route(path);
    return treePlace(routed, storageOf(routed).placeOf(routed.inner));
}

std::string MountedStorage::entryPlaceOf(const std::string& path)
{
    const Routed routed = route(path);
    return treePlace(routed, storageOf(routed).entryPlaceOf(routed.inner));
}

void MountedStorage::setGuard(std::shared_ptr<const PlaceGuard> guard)
{
    home_->setGuard(guard);
    for (Mount& mount : mounts_)
        mount.storage->setGuard(guard == nullptr ? nullptr : std::make_shared<MountGuard>(guard, mount.path));
}

void MountedStorage::endRequest()
{
    home_->endRequest();
    for (Mount& mount : mounts_) mount.storage->endRequest();
}

std::string MountedStorage::location(const std::string& path)
{
    const Routed routed = route(path);
    return storageOf(routed).location(routed.inner);
}

std::string MountedStorage::diskPath(const std::string& location)
{
    // A location is one storage's: the one whose root's location it lies
    // at or below (the deepest) names it on the disk. Any storage would
    // turn any text into a path of its own kind.
    Storage* owner = home_.get();
    std::size_t deepest = 0;
    for (const Mount& mount : mounts_) {
        const std::string root = mount.storage->location("/");
        if (root.empty() || root.size() <= deepest || location.compare(0, root.size(), root) != 0) continue;
        const bool whole = location.size() == root.size() || root.back() == '/' || root.back() == '\\' ||
                           location[root.size()] == '/' || location[root.size()] == '\\';
        if (!whole) continue;
        owner = mount.storage.get();
        deepest = root.size();
    }
    return owner->diskPath(location);
}

Storage::NameProblem MountedStorage::checkNewName(const std::string& path) const
{
    const Routed routed = route(path);
    return storageOf(routed).checkNewName(routed.inner);
}

bool MountedStorage::stat(const std::string& path, Entry& entry, Facts facts, Fault& fault)
{
    const Routed routed = route(path);
    if (!storageOf(routed).stat(routed.inner, entry, facts, fault)) return false;
    if (routed.mount >= 0 && routed.inner == "/") {
        // A mount's root is a folder of the tree, named as the tree names
        // it, and held there for good.
        const std::string& mount = mounts_[static_cast<std::size_t>(routed.mount)].path;
        entry.name = mount.substr(mount.rfind('/') + 1);
        entry.root = true;
    }
    return true;
}

std::int64_t MountedStorage::entrySize(const std::string& path)
{
    const Routed routed = route(path);
    return storageOf(routed).entrySize(routed.inner);
}

std::int64_t MountedStorage::fileSize(const std::string& path)
{
    const Routed routed = route(path);
    return storageOf(routed).fileSize(routed.inner);
}

std::unique_ptr<FileReader> MountedStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    const Routed routed = route(path);
    return storageOf(routed).openRead(routed.inner, offset, fault);
}

std::unique_ptr<FileWriter> MountedStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                      Fault& fault, unsigned int newMode)
{
    const Routed routed = route(path);
    return storageOf(routed).openWrite(routed.inner, mode, offset, fault, newMode);
}

std::unique_ptr<Listing> MountedStorage::list(const std::string& path, Facts facts, Listed& listed)
{
    const Routed routed = route(path);
    std::unique_ptr<Listing> inner = storageOf(routed).list(routed.inner, facts, listed);
    if (inner == nullptr || listed != Listed::FOLDER) return inner;
    // The mount points in this folder, each shown as its root's entry.
    std::vector<Entry> mounted;
    const std::string prefix = routed.tree == "/" ? std::string("/") : routed.tree + "/";
    for (const Mount& mount : mounts_) {
        if (mount.path.size() <= prefix.size() || mount.path.compare(0, prefix.size(), prefix) != 0) continue;
        if (mount.path.find('/', prefix.size()) != std::string::npos) continue;
        // A mount below another mount's folder is shown by that mount's
        // listing, not the home's.
        if (route(mount.path).mount < 0) continue;
        Entry entry;
        Fault fault = Fault::NONE;
        if (!mount.storage->stat("/", entry, facts, fault)) {
            entry = Entry();
            entry.folder = true;
        }
        entry.name = mount.path.substr(prefix.size());
        entry.folder = true;
        entry.root = true;
        mounted.push_back(std::move(entry));
    }
    if (mounted.empty()) return inner;
    return std::make_unique<MountListing>(std::move(inner), std::move(mounted));
}

Fault MountedStorage::makeFolder(const std::string& path, unsigned int mode)
{
    const Routed routed = route(path);
    if (routed.mount >= 0 && routed.inner == "/") return Fault::EXISTS;
    return storageOf(routed).makeFolder(routed.inner, mode);
}

Fault MountedStorage::removeFolder(const std::string& path)
{
    const Routed routed = route(path);
    if (holdsMount(routed.tree)) return Fault::DENIED;
    return storageOf(routed).removeFolder(routed.inner);
}

Fault MountedStorage::remove(const std::string& path)
{
    const Routed routed = route(path);
    if (holdsMount(routed.tree)) return Fault::DENIED;
    return storageOf(routed).remove(routed.inner);
}

Fault MountedStorage::rename(const std::string& from, const std::string& to)
{
    refusal_.clear();
    const Routed source = route(from);
    const Routed target = route(to);
    if (holdsMount(source.tree) || holdsMount(target.tree)) return Fault::DENIED;
    if (source.mount != target.mount) return moveAcross(source, target, false);
    Storage& storage = storageOf(source);
    const Fault fault = storage.rename(source.inner, target.inner);
    refusal_ = storage.lastRefusal();
    return fault;
}

Fault MountedStorage::renameOver(const std::string& from, const std::string& to)
{
    refusal_.clear();
    const Routed source = route(from);
    const Routed target = route(to);
    if (holdsMount(source.tree) || holdsMount(target.tree)) return Fault::DENIED;
    if (source.mount != target.mount) return moveAcross(source, target, true);
    Storage& storage = storageOf(source);
    const Fault fault = storage.renameOver(source.inner, target.inner);
    refusal_ = storage.lastRefusal();
    return fault;
}

Fault MountedStorage::moveAcross(const Routed& from, const Routed& to, bool replace)
{
    Storage& source = storageOf(from);
    Storage& target = storageOf(to);
    Entry entry;
    Fault fault = Fault::NONE;
    if (!source.stat(from.inner, entry, Facts::STATUS, fault)) return fault;
    if (entry.folder) {
        refusal_ = "a folder does not move to another storage of the tree; move its files";
        return Fault::UNSUPPORTED;
    }
    Entry there;
    Fault none = Fault::NONE;
    const bool taken = target.stat(to.inner, there, Facts::NAMES, none);
    if (taken && (!replace || there.folder)) return Fault::EXISTS;
    std::unique_ptr<FileReader> reader = source.openRead(from.inner, 0, fault);
    if (reader == nullptr) return fault;
    std::unique_ptr<FileWriter> writer =
        target.openWrite(to.inner, taken ? WriteMode::REPLACE : WriteMode::NEW, 0, fault);
    if (writer == nullptr) return fault;
    std::vector<char> block(COPY_BLOCK);
    bool copied = true;
    for (;;) {
        const int read = reader->read(block.data(), COPY_BLOCK);
        if (read == 0) break;
        if (read < 0) {
            fault = reader->fault();
            copied = false;
            break;
        }
        for (int done = 0; done < read && copied;) {
            const int wrote = writer->write(block.data() + done, read - done);
            if (wrote <= 0) {
                fault = writer->fault();
                copied = false;
            } else {
                done += wrote;
            }
        }
        if (!copied) break;
    }
    copied = copied && writer->finish();
    if (!copied) {
        if (fault == Fault::NONE) fault = writer->fault();
        writer.reset();
        // A store that makes a file only when it is finished has nothing
        // there; a disk has the part written, which goes. A file replaced
        // is lost either way on a disk: the copy writes over it, as an
        // upload that failed does.
        target.remove(to.inner);
        return fault == Fault::NONE ? Fault::FAILED : fault;
    }
    writer.reset();
    reader.reset();
    if (target.capabilities().times) {
        const std::int64_t modified = entry.modifiedUnixSeconds();
        target.setStatus(to.inner, &modified, nullptr);
    }
    fault = source.remove(from.inner);
    if (fault != Fault::NONE) {
        // The source stays: so must nothing else, or the file is there twice.
        if (!taken) target.remove(to.inner);
        return fault;
    }
    return Fault::NONE;
}

Fault MountedStorage::setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode)
{
    const Routed routed = route(path);
    return storageOf(routed).setStatus(routed.inner, modified, mode);
}

std::string MountedStorage::lastRefusal() const { return refusal_; }

bool MountedStorage::space(Space& space) { return home_->space(space); }

bool MountedStorage::measure(std::int64_t& bytes, std::int64_t& files) { return home_->measure(bytes, files); }

bool MountedStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    const Routed routed = route(path);
    if (routed.mount >= 0 && routed.inner == "/") return storageOf(routed).measure(bytes, files);
    return storageOf(routed).measureEntry(routed.inner, bytes, files);
}

FolderKey MountedStorage::rootKey() { return home_->rootKey(); }

std::vector<FolderKey> MountedStorage::holdingFolders(const std::string& path)
{
    const Routed routed = route(path);
    return storageOf(routed).holdingFolders(routed.inner);
}

}  // namespace orva3::storage
