#include "ShareStorage.h"

#include <utility>

using orva3::storage::Entry;
using orva3::storage::Fault;
using orva3::storage::FileReader;
using orva3::storage::FileWriter;
using orva3::storage::FolderKey;
using orva3::storage::Listing;

ShareStorage::ShareStorage(std::unique_ptr<Storage> home, std::unique_ptr<Storage> shared, std::string place)
    : home_(std::move(home)), shared_(std::move(shared)), place_(std::move(place))
{
    if (place_.empty() || place_ == "/") place_.clear();
}

ShareStorage::~ShareStorage() = default;

ShareStorage::Capabilities ShareStorage::capabilities() const { return shared_->capabilities(); }
bool ShareStorage::changeFolder(const std::string& path) { return shared_->changeFolder(path); }
std::string ShareStorage::currentFolder() { return shared_->currentFolder(); }

std::string ShareStorage::placeOf(const std::string& path)
{
    const std::string inside = shared_->placeOf(path);
    if (inside.empty()) return inside;
    if (place_.empty()) return inside;
    return inside == "/" ? place_ : place_ + inside;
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

bool ShareStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    return shared_->measureEntry(path, bytes, files);
}

FolderKey ShareStorage::rootKey() { return home_->rootKey(); }

std::vector<FolderKey> ShareStorage::holdingFolders(const std::string& path)
{
    const std::string place = placeOf(path);
    if (place.empty()) return {};
    return home_->holdingFolders(place);
}
