/*
 * Wraps another storage and passes calls through, but refuses the operations whose capability was
 * not granted, so a storage with full abilities can stand for a poorer one. Grants are checked
 * before the inner storage is asked to act, so a refused call changes nothing there. Opened files
 * come back inside a reader or writer that goes on applying the limits. Refusals made by the
 * storage and by its open files add to one shared counter, apart from failures of the inner
 * storage.
 */
#include "LimitedStorage.h"

#include <utility>

namespace orvatest {

using orva3::storage::Entry;
using orva3::storage::FileReader;
using orva3::storage::FileWriter;
using orva3::storage::Listing;

namespace {

// A reader that transmits only where the storage may.
class LimitedReader : public FileReader {
public:
    // The counter is held by reference, so what it refers to must outlive the reader. The inner
    // reader is owned and goes with this one.
    LimitedReader(std::unique_ptr<FileReader> inner, bool transmits, int& refusals)
        : inner_(std::move(inner)), transmits_(transmits), refusals_(refusals)
    {
    }
    std::int64_t size() override { return inner_->size(); }
    std::int64_t modified() override { return inner_->modified(); }
    int read(char* buffer, int length) override { return step(inner_->read(buffer, length)); }
    int readAt(std::int64_t offset, char* buffer, int length) override
    {
        return step(inner_->readAt(offset, buffer, length));
    }
    // Both must agree: a grant cannot give the inner reader an ability it lacks.
    bool canTransmit() const override { return transmits_ && inner_->canTransmit(); }
    int transmit(int connection, int length) override
    {
        // Callers that skip canTransmit() end here. The inner reader is not touched, so its
        // position stays as it was and the file can still be read the ordinary way.
        if (!transmits_) {
            ++refusals_;
            refused_ = true;
            return -1;
        }
        return step(inner_->transmit(connection, length));
    }
    orva3::storage::Fault fault() const override
    {
        // While the last refusal stands it hides the inner fault, which would belong to some
        // earlier call.
        return refused_ ? orva3::storage::Fault::UNSUPPORTED : inner_->fault();
    }
    // A refusal has no system error behind it, so 0 is given rather than a stale code from the
    // inner reader.
    std::uint32_t error() const override { return refused_ ? 0 : inner_->error(); }
    const std::string& location() const override { return inner_->location(); }

private:
    int step(int answer)
    {
        // The inner call has already run as the argument, so from here fault() and error() speak
        // for that call, not for an earlier refusal.
        refused_ = false;
        return answer;
    }

    std::unique_ptr<FileReader> inner_;
    const bool transmits_;
    int& refusals_;
    bool refused_ = false;
};

// A writer that takes its bytes in order only, from where it was opened,
// unless the storage may write at offsets.
class LimitedWriter : public FileWriter {
public:
    // The start must be the offset where the inner writer puts its first sequential byte,
    // otherwise the order check in writeAt() compares against the wrong place.
    LimitedWriter(std::unique_ptr<FileWriter> inner, bool anywhere, std::int64_t start, int& refusals)
        : inner_(std::move(inner)), anywhere_(anywhere), end_(start), refusals_(refusals)
    {
    }
    int write(const char* bytes, int length) override { return moved(inner_->write(bytes, length), end_); }
    int writeAt(std::int64_t offset, const char* bytes, int length) override
    {
        // An offset equal to the end is plain sequential writing and passes. Opened at 100, a
        // write of 50 bytes moves the end to 150: writeAt(150) is then accepted, writeAt(100) is
        // refused.
        if (!anywhere_ && offset != end_) return refuse();
        return moved(inner_->writeAt(offset, bytes, length), offset);
    }
    std::int64_t size() override { return inner_->size(); }
    bool resize(std::int64_t size) override
    {
        // Refused for every size, even the current one, since changing the length counts as
        // writing out of order.
        if (!anywhere_) {
            refuse();
            return false;
        }
        refused_ = false;
        return inner_->resize(size);
    }
    bool sync() override { return inner_->sync(); }
    orva3::storage::Fault fault() const override
    {
        return refused_ ? orva3::storage::Fault::UNSUPPORTED : inner_->fault();
    }
    std::uint32_t error() const override { return refused_ ? 0 : inner_->error(); }
    const std::string& location() const override { return inner_->location(); }

private:
    // A write's answer; what it wrote at `at` in order moves the end.
    int moved(int count, std::int64_t at)
    {
        refused_ = false;
        // Only the count really written is added, so after a short write the next offset accepted
        // is where the bytes stopped. A failed or empty write leaves the end alone.
        if (count > 0 && at == end_) end_ += count;
        return count;
    }
    int refuse()
    {
        ++refusals_;
        refused_ = true;
        return -1;
    }

    std::unique_ptr<FileWriter> inner_;
    const bool anywhere_;
    std::int64_t end_;
    int& refusals_;
    bool refused_ = false;
};

}  // namespace

LimitedStorage::LimitedStorage(std::unique_ptr<Storage> inner, Capabilities allowed)
    : inner_(std::move(inner)), allowed_(allowed)
{
}

// Counts the refusal and hands back the fault, so callers can return it directly or store it in
// their out parameter.
LimitedStorage::Fault LimitedStorage::refuse()
{
    ++refusals_;
    return Fault::UNSUPPORTED;
}

bool LimitedStorage::movable(const std::string& from)
{
    Entry entry;
    Fault fault = Fault::NONE;
    // With the grant, no stat is made. A failed stat counts as movable, so the inner rename
    // reports the real reason, such as a missing source, instead of UNSUPPORTED.
    return allowed_.folderRename || !inner_->stat(from, entry, Facts::NAMES, fault) || !entry.folder;
}

LimitedStorage::Capabilities LimitedStorage::capabilities() const
{
    const Capabilities inner = inner_->capabilities();
    Capabilities can;
    // Each ability needs both the grant and the inner storage's own support, so the answer never
    // promises more than the inner storage does.
    can.append = allowed_.append && inner.append;
    can.resume = allowed_.resume && inner.resume;
    can.writeAtOffset = allowed_.writeAtOffset && inner.writeAtOffset;
    can.folderRename = allowed_.folderRename && inner.folderRename;
    can.atomicRename = allowed_.atomicRename && inner.atomicRename;
    can.transmit = allowed_.transmit && inner.transmit;
    can.status = allowed_.status && inner.status;
    can.space = allowed_.space && inner.space;
    // Counting is what the storage underneath does, limited or not.
    can.recount = inner.recount;
    return can;
}

bool LimitedStorage::changeFolder(const std::string& path) { return inner_->changeFolder(path); }

std::string LimitedStorage::currentFolder() { return inner_->currentFolder(); }

std::string LimitedStorage::placeOf(const std::string& path) { return inner_->placeOf(path); }

std::string LimitedStorage::location(const std::string& path) { return inner_->location(path); }

std::string LimitedStorage::diskPath(const std::string& location) { return inner_->diskPath(location); }

LimitedStorage::NameProblem LimitedStorage::checkNewName(const std::string& path) const
{
    return inner_->checkNewName(path);
}

bool LimitedStorage::stat(const std::string& path, Entry& entry, Facts facts, Fault& fault)
{
    return inner_->stat(path, entry, facts, fault);
}

std::int64_t LimitedStorage::entrySize(const std::string& path) { return inner_->entrySize(path); }

std::int64_t LimitedStorage::fileSize(const std::string& path) { return inner_->fileSize(path); }

std::unique_ptr<FileReader> LimitedStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    // The offset goes through unchecked: the resume grant limits uploads only.
    std::unique_ptr<FileReader> reader = inner_->openRead(path, offset, fault);
    if (reader == nullptr) return nullptr;
    return std::make_unique<LimitedReader>(std::move(reader), allowed_.transmit, refusals_);
}

std::unique_ptr<FileWriter> LimitedStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                      Fault& fault, unsigned int newMode)
{
    // Each restricted mode needs its own grant: APPEND needs append, AT_OFFSET needs resume, KEEP
    // and EXISTING need writeAtOffset. Any other mode passes. The check comes before the inner
    // open, so a refused upload leaves the file untouched.
    const bool allowed = (mode != WriteMode::APPEND || allowed_.append) &&
                         (mode != WriteMode::AT_OFFSET || allowed_.resume) &&
                         ((mode != WriteMode::KEEP && mode != WriteMode::EXISTING) || allowed_.writeAtOffset);
    if (!allowed) {
        fault = refuse();
        return nullptr;
    }
    std::unique_ptr<FileWriter> writer = inner_->openWrite(path, mode, offset, fault, newMode);
    // The inner storage has set the fault itself, and this failure is not counted as a refusal.
    if (writer == nullptr) return nullptr;
    // Where writes in order go on: the offset of a resumed upload, the end
    // of a file appended to, else the start.
    const std::int64_t start = mode == WriteMode::AT_OFFSET ? offset
                               : mode == WriteMode::APPEND  ? writer->size()
                                                            : 0;
    // The start is worked out before this line because the writer is moved away here. Resuming at
    // 4096 gives 4096, appending to a file of 300 bytes gives 300.
    return std::make_unique<LimitedWriter>(std::move(writer), allowed_.writeAtOffset, start, refusals_);
}

std::unique_ptr<Listing> LimitedStorage::list(const std::string& path, Facts facts, Listed& listed)
{
    return inner_->list(path, facts, listed);
}

LimitedStorage::Fault LimitedStorage::makeFolder(const std::string& path, unsigned int mode)
{
    return inner_->makeFolder(path, mode);
}

LimitedStorage::Fault LimitedStorage::removeFolder(const std::string& path) { return inner_->removeFolder(path); }

LimitedStorage::Fault LimitedStorage::remove(const std::string& path) { return inner_->remove(path); }

LimitedStorage::Fault LimitedStorage::rename(const std::string& from, const std::string& to)
{
    // Files can be renamed whatever the grant; only a folder is refused.
    if (!movable(from)) return refuse();
    return inner_->rename(from, to);
}

LimitedStorage::Fault LimitedStorage::renameOver(const std::string& from, const std::string& to)
{
    // Without atomicRename a replace is still served, only not promised in
    // one step (the disk below makes it so anyway).
    if (!movable(from)) return refuse();
    return inner_->renameOver(from, to);
}

LimitedStorage::Fault LimitedStorage::setStatus(const std::string& path, const std::int64_t* modified,
                                                const unsigned int* mode)
{
    // Refuses the whole call, whichever of the time and the mode was given.
    if (!allowed_.status) return refuse();
    return inner_->setStatus(path, modified, mode);
}

bool LimitedStorage::space(Space& space)
{
    if (!allowed_.space) {
        // The fault is dropped because this method answers only true or false; the call still
        // counts the refusal.
        refuse();
        return false;
    }
    return inner_->space(space);
}

bool LimitedStorage::measure(std::int64_t& bytes, std::int64_t& files) { return inner_->measure(bytes, files); }

bool LimitedStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    return inner_->measureEntry(path, bytes, files);
}

LimitedStorage::FolderKey LimitedStorage::rootKey() { return inner_->rootKey(); }

std::vector<LimitedStorage::FolderKey> LimitedStorage::holdingFolders(const std::string& path)
{
    return inner_->holdingFolders(path);
}

}  // namespace orvatest
