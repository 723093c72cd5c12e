/*
 * Joins two storages into one: file operations run on the one rooted at the shared folder, while
 * places, rules and the quota's total are answered in terms of the home. The constructor settles
 * once where the shared folder lies below the home, an empty place standing for the home itself.
 * placeOf, entryPlaceOf and holdingFolders then put that place before a path, and setGuard gives
 * the shared storage a guard that does the same.
 */
#include "ShareStorage.h"

#include <utility>

using orva3::storage::Entry;
using orva3::storage::Fault;
using orva3::storage::FileReader;
using orva3::storage::FileWriter;
using orva3::storage::FolderKey;
using orva3::storage::Listing;
using orva3::storage::PlaceGuard;

namespace {

// The home's guard asked of places in the shared folder, as places below
// the home; everything refused when the shared folder's place is unknown.
class SharedGuard : public PlaceGuard {
public:
    SharedGuard(std::shared_ptr<const PlaceGuard> home, std::string place, bool known)
        : home_(std::move(home)), place_(std::move(place)), known_(known)
    {
    }

    bool admits(const std::string& place, Use use) const override
    {
        // Without a confirmed place there is no telling which of the home's rules apply, so each
        // use is refused.
        if (!known_) return false;
        if (place_.empty()) return home_->admits(place, use);
        // With place_ "/inbox", "/a.txt" is asked as "/inbox/a.txt", and "/" as "/inbox" rather
        // than "/inbox/".
        return home_->admits(place == "/" ? place_ : place_ + place, use);
    }

private:
    const std::shared_ptr<const PlaceGuard> home_;
    const std::string place_;
    const bool known_;
};

}  // namespace

ShareStorage::ShareStorage(std::unique_ptr<Storage> home, std::unique_ptr<Storage> shared, std::string place)
    : home_(std::move(home)), shared_(std::move(shared)), place_(std::move(place))
{
    // "/" is kept as an empty text so that place_ + "/a.txt" gives "/a.txt" and not "//a.txt".
    // Sharing the whole home needs no check below, and placeKnown_ stays true.
    if (place_.empty() || place_ == "/") place_.clear();
    if (place_.empty()) return;
    // The shared folder as the home's rules know it: where its path leads
    // now (through a link, the folder it reaches), and only when that is
    // the very folder the shared storage holds; a link changed since it was
    // opened leaves the place unknown, and the guard refuses everything.
    const std::string resolved = home_->placeOf(place_);
    // The "x" is a made-up name: asking which folders hold "/inbox/x" brings "/inbox" itself into
    // the answer, expected at its front.
    const std::vector<FolderKey> holders =
        resolved.empty() ? std::vector<FolderKey>() : home_->holdingFolders(resolved == "/" ? "/x" : resolved + "/x");
    // Folder keys are compared, not paths, since two paths may lead to one folder. No holders at
    // all counts as unknown.
    placeKnown_ = !holders.empty() && holders.front() == shared_->rootKey();
    // A share of "/link" that leads to "/inbox" has the place "/inbox" from here on. When unknown,
    // place_ keeps the path it was given.
    if (placeKnown_) place_ = resolved == "/" ? std::string() : resolved;
}

ShareStorage::~ShareStorage() = default;

ShareStorage::Capabilities ShareStorage::capabilities() const { return shared_->capabilities(); }

ShareStorage::Capabilities ShareStorage::capabilitiesAt(const std::string& path) const
{
    return shared_->capabilitiesAt(path);
}
bool ShareStorage::folderMoves(const std::string& from, const std::string& to) const
{
    return shared_->folderMoves(from, to);
}
// The current folder is the shared storage's own; the home's is not moved along with it.
bool ShareStorage::changeFolder(const std::string& path) { return shared_->changeFolder(path); }
std::string ShareStorage::currentFolder() { return shared_->currentFolder(); }

// Shared path to home place: "/a.txt" becomes "/inbox/a.txt". An empty answer is passed on as it
// is, since putting place_ before it would name the shared folder instead.
std::string ShareStorage::placeOf(const std::string& path)
{
    const std::string inside = shared_->placeOf(path);
    if (inside.empty()) return inside;
    if (place_.empty()) return inside;
    return inside == "/" ? place_ : place_ + inside;
}

// Translates as placeOf does, but starts from the shared storage's entryPlaceOf.
std::string ShareStorage::entryPlaceOf(const std::string& path)
{
    const std::string inside = shared_->entryPlaceOf(path);
    if (inside.empty() || place_.empty()) return inside;
    return inside == "/" ? place_ : place_ + inside;
}

// The home takes the guard unwrapped, as its places already start at the home. The wrapper copies
// place_ and placeKnown_, which do not change after the constructor. A null guard is passed to
// both as null.
void ShareStorage::setGuard(std::shared_ptr<const PlaceGuard> guard)
{
    home_->setGuard(guard);
    shared_->setGuard(guard == nullptr ? nullptr : std::make_shared<SharedGuard>(guard, place_, placeKnown_));
}

std::string ShareStorage::location(const std::string& path) { return shared_->location(path); }
std::string ShareStorage::diskPath(const std::string& location) { return shared_->diskPath(location); }

ShareStorage::NameProblem ShareStorage::checkNewName(const std::string& path) const
{
    return shared_->checkNewName(path);
}

bool ShareStorage::stat(const std::string& path, Entry& entry, Facts facts, Fault& fault)
{
    return shared_->stat(path, entry, facts, fault);
}

std::int64_t ShareStorage::entrySize(const std::string& path) { return shared_->entrySize(path); }
std::int64_t ShareStorage::fileSize(const std::string& path) { return shared_->fileSize(path); }

std::unique_ptr<FileReader> ShareStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    return shared_->openRead(path, offset, fault);
}

std::unique_ptr<FileWriter> ShareStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                    Fault& fault, unsigned int newMode)
{
    return shared_->openWrite(path, mode, offset, fault, newMode);
}

std::unique_ptr<Listing> ShareStorage::list(const std::string& path, Facts facts, Listed& listed)
{
    return shared_->list(path, facts, listed);
}

Fault ShareStorage::makeFolder(const std::string& path, unsigned int mode) { return shared_->makeFolder(path, mode); }
Fault ShareStorage::removeFolder(const std::string& path) { return shared_->removeFolder(path); }
Fault ShareStorage::remove(const std::string& path) { return shared_->remove(path); }
Fault ShareStorage::rename(const std::string& from, const std::string& to) { return shared_->rename(from, to); }

Fault ShareStorage::renameOver(const std::string& from, const std::string& to)
{
    return shared_->renameOver(from, to);
}

Fault ShareStorage::setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode)
{
    return shared_->setStatus(path, modified, mode);
}

bool ShareStorage::space(Space& space) { return shared_->space(space); }

// The quota counts the account's home, whatever part of it is shared.
bool ShareStorage::measure(std::int64_t& bytes, std::int64_t& files) { return home_->measure(bytes, files); }

// Unlike measure, this goes to the shared storage, because the path is one below the shared
// folder.
bool ShareStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    return shared_->measureEntry(path, bytes, files);
}

// The home's key, to match measure, which counts the home: a share's session and the account's own
// then name the same folder.
FolderKey ShareStorage::rootKey() { return home_->rootKey(); }

// The path is turned into a home place first, because the home reads it from its own root. The
// answer can therefore include folders above the shared one; a path with no place gives an empty
// list.
std::vector<FolderKey> ShareStorage::holdingFolders(const std::string& path)
{
    const std::string place = placeOf(path);
    if (place.empty()) return {};
    return home_->holdingFolders(place);
}
