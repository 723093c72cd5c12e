#include "orva3/session/SessionFiles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "orva3/session/QuotaMove.h"

namespace orva3::session {

namespace {

SessionFiles::Answer failed(storage::Fault fault)
{
    SessionFiles::Answer answer;
    if (fault != storage::Fault::NONE) {
        answer.verdict = SessionFiles::Verdict::FAILED;
        answer.fault = fault;
    }
    return answer;
}

// The policy as the storage asks it where a path resolved to, in the step
// that uses the place: each use is judged by the operations that can need
// it (the session's own check before has asked the exact one).
class PolicyGuard : public storage::PlaceGuard {
public:
    explicit PolicyGuard(SessionPolicy policy) : policy_(std::move(policy)) {}

    bool admits(const std::string& place, Use use) const override
    {
        constexpr int WRITES = SessionPolicy::OP_UPLOAD | SessionPolicy::OP_OVERWRITE | SessionPolicy::OP_APPEND;
        constexpr int CHANGES = WRITES | SessionPolicy::OP_DELETE | SessionPolicy::OP_RENAME |
                                SessionPolicy::OP_MKDIR | SessionPolicy::OP_RMDIR;
        switch (use) {
        // A file is opened to read its bytes, and its facts too (FTP's
        // MDTM, which needs list alone).
        case Use::READ: return policy_.allows(SessionPolicy::OP_DOWNLOAD | SessionPolicy::OP_LIST, place);
        // A folder's names are read to list it, and to empty it before it
        // is removed (WebDAV's DELETE of a folder).
        case Use::LIST: return policy_.allows(SessionPolicy::OP_LIST | SessionPolicy::OP_DELETE |
                                                  SessionPolicy::OP_RMDIR, place);
        case Use::WRITE: return policy_.allows(WRITES, place);
        case Use::CHANGE: return policy_.allows(CHANGES, place);
        case Use::ENTER: return policy_.mayEnter(place);
        }
        return false;
    }

private:
    const SessionPolicy policy_;
};

SessionFiles::Answer quotaFull(bool filesFull)
{
    SessionFiles::Answer answer;
    answer.verdict = filesFull ? SessionFiles::Verdict::FILES_FULL : SessionFiles::Verdict::BYTES_FULL;
    return answer;
}

// Room that fell short: the quota full, or its room not asked for want of
// the site's store.
SessionFiles::Answer shortOf(bool unreached, bool filesFull)
{
    if (!unreached) return quotaFull(filesFull);
    SessionFiles::Answer answer;
    answer.verdict = SessionFiles::Verdict::UNAVAILABLE;
    answer.fault = storage::Fault::UNAVAILABLE;
    return answer;
}

SessionFiles::Answer shortOf(const QuotaReservation& reservation, bool filesFull)
{
    return shortOf(reservation.unreached(), filesFull);
}

}  // namespace

SessionFiles::Upload::Upload(storage::Storage& storage, std::string path, std::int64_t existing,
                             std::shared_ptr<AccountUsage> usage, std::int64_t freed)
    : storage_(storage), path_(std::move(path)), existing_(existing), reservation_(std::move(usage), freed)
{
}

SessionFiles::Upload::~Upload() { finish(); }

QuotaReservation* SessionFiles::Upload::reservation()
{
    return reservation_.isCounted() ? &reservation_ : nullptr;
}

void SessionFiles::Upload::finish()
{
    if (finished_) return;
    finished_ = true;
    if (!reservation_.isCounted()) return;
    // Whatever stayed of the file counts, a cut upload's part included.
    const std::int64_t left = storage_.entrySize(path_);
    reservation_.settle({std::max<std::int64_t>(left, 0) - std::max<std::int64_t>(existing_, 0),
                         (left >= 0 ? 1 : 0) - (existing_ >= 0 ? 1 : 0)});
}

SessionFiles::SessionFiles(std::unique_ptr<storage::Storage> storage) : storage_(std::move(storage)) {}

void SessionFiles::setStorage(std::unique_ptr<storage::Storage> storage)
{
    storage_ = std::move(storage);
    guardStorage();
}

void SessionFiles::setPolicy(SessionPolicy policy)
{
    policy_ = std::move(policy);
    guardStorage();
}

void SessionFiles::guardStorage()
{
    if (storage_ == nullptr) return;
    // The rules alone: the counts of the quota are no part of a judgement.
    SessionPolicy rules;
    rules.denied = policy_.denied;
    rules.folders = policy_.folders;
    storage_->setGuard(asksNothing() ? nullptr : std::make_shared<PolicyGuard>(std::move(rules)));
}

bool SessionFiles::asksNothing() const { return policy_.denied == 0 && policy_.folders.empty(); }

SessionFiles::Answer SessionFiles::refusal(int operation, std::string place) const
{
    Answer answer;
    answer.verdict = Verdict::REFUSED;
    answer.operation = operation;
    answer.place = std::move(place);
    return answer;
}

SessionFiles::Answer SessionFiles::check(int operation, const std::string& path)
{
    if (asksNothing()) return {};
    // Asked of where the path leads beneath the root, never of its text.
    const std::string place = storage_->placeOf(path.empty() ? std::string(".") : path);
    if (place.empty() || policy_.allows(operation, place)) return {};
    return refusal(operation, place);
}

SessionFiles::Answer SessionFiles::checkEntry(int operation, const std::string& path)
{
    if (asksNothing()) return {};
    // The entry itself is acted on (a link as the link), in the folder its
    // path resolves to.
    const std::string place = storage_->entryPlaceOf(path.empty() ? std::string(".") : path);
    if (place.empty() || policy_.allows(operation, place)) return {};
    return refusal(operation, place);
}

SessionFiles::Answer SessionFiles::checkEnter(const std::string& path)
{
    if (asksNothing()) return {};
    const std::string place = storage_->placeOf(path);
    if (place.empty() || policy_.mayEnter(place)) return {};
    return refusal(SessionPolicy::ANY_OPERATION, place);
}

SessionFiles::Answer SessionFiles::checkRemove(const std::string& path)
{
    if (asksNothing()) return {};
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    const bool folder = storage_->stat(path, found, storage::Storage::Facts::STATUS, fault) && found.folder;
    return checkEntry(folder ? SessionPolicy::OP_RMDIR : SessionPolicy::OP_DELETE, path);
}

SessionFiles::Answer SessionFiles::checkUpload(const std::string& path, bool append, std::int64_t offset)
{
    if (asksNothing()) return {};
    std::int64_t existing = -1;
    return check(uploadOperation(path, append, offset, existing), path);
}

SessionFiles::Answer SessionFiles::checkRenameFrom(const std::string& from)
{
    Answer answer = checkEntry(SessionPolicy::OP_RENAME, from);
    if (!answer.done() || asksNothing()) return answer;
    const std::string place = storage_->entryPlaceOf(from);
    if (!place.empty() && policy_.holdsRule(place)) return refusal(SessionPolicy::OP_RENAME, place);
    return answer;
}

SessionFiles::Answer SessionFiles::checkRenameTo(const std::string& from, const std::string& to)
{
    Answer answer = checkEntry(SessionPolicy::OP_RENAME, to);
    if (!answer.done() || asksNothing()) return answer;
    const std::string fromPlace = storage_->entryPlaceOf(from);
    const std::string toPlace = storage_->entryPlaceOf(to);
    // A path that does not resolve beneath the root fails where it is used.
    if (!fromPlace.empty() && !toPlace.empty() && !policy_.keepsRules(fromPlace, toPlace))
        return refusal(SessionPolicy::OP_RENAME, toPlace);
    return answer;
}

int SessionFiles::uploadOperation(const std::string& path, bool append, std::int64_t offset,
                                  std::int64_t& existing)
{
    existing = storage_->entrySize(path);
    if (existing < 0) return SessionPolicy::OP_UPLOAD;
    if (append || offset > 0) return SessionPolicy::OP_APPEND;
    return SessionPolicy::OP_OVERWRITE;
}

SessionFiles::Answer SessionFiles::startUpload(const std::string& path, bool append, std::int64_t offset,
                                               std::int64_t existing, std::unique_ptr<Upload>& upload)
{
    // What the upload frees as it writes: a replacing one the file's bytes
    // from its offset on, an append nothing.
    const std::int64_t freed = existing < 0 || append ? 0 : existing - offset;
    auto made = std::make_unique<Upload>(*storage_, path, existing, usageFor(path), freed);
    QuotaReservation& reservation = made->reservation_;
    if (reservation.isCounted()) {
        // A new file takes its place in the file quota now; a home with no
        // room left refuses before anything moves.
        const bool filesFull = existing < 0 && !reservation.takeEntry();
        if (filesFull || !reservation.hasRoom()) {
            made->finished_ = true;
            return shortOf(reservation, filesFull);
        }
    }
    upload = std::move(made);
    return {};
}

SessionFiles::Answer SessionFiles::makeFolder(const std::string& path, unsigned int mode)
{
    // The file quota counts files: a folder takes none of it.
    return failed(storage_->makeFolder(path, mode));
}

SessionFiles::Answer SessionFiles::remove(const std::string& path)
{
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    const bool there = storage_->stat(path, found, storage::Storage::Facts::STATUS, fault);
    // A link counts as nothing in the home, whatever it leads to, and a
    // folder as nothing of the file quota.
    const bool counted = there && !found.link;
    if (storage_->removeFolder(path) == storage::Fault::NONE) return {};
    fault = storage_->remove(path);
    if (fault == storage::Fault::NONE && counted && !found.folder) noteChange(path, -found.size, -1);
    return failed(fault);
}

SessionFiles::Answer SessionFiles::removeFolder(const std::string& path)
{
    // Nothing of the file quota goes with an empty folder.
    return failed(storage_->removeFolder(path));
}

template <typename Move>
SessionFiles::Answer SessionFiles::moveCounted(const std::string& from, const std::string& to, Move move,
                                               bool mayStay, bool& movedAway)
{
    movedAway = false;
    // Between the home and a mounted storage, or two of them: what moves
    // leaves the one quota and is charged to the other, with room taken
    // there first (the storage copies, then removes the source).
    const std::shared_ptr<AccountUsage>& leaving = usageFor(from);
    const std::shared_ptr<AccountUsage>& entering = usageFor(to);
    if (leaving != entering) {
        AccountUsage::Counts moved;
        const bool measured = storage_->measureEntry(from, moved.bytes, moved.files);
        QuotaReservation room(entering, 0);
        if (measured && room.isCounted()) {
            if (moved.files > 0 && !room.takeEntry(moved.files)) return shortOf(room, true);
            if (moved.bytes > 0 && !room.takeWhole(moved.bytes)) return shortOf(room, false);
        }
        const storage::Fault fault = move();
        movedAway = fault == storage::Fault::NONE && (!mayStay || storage_->entrySize(from) < 0);
        if (movedAway && measured) {
            room.settle(moved);
            if (leaving != nullptr) leaving->add(-moved.bytes, -moved.files);
        } else {
            room.settle({});
        }
        return failed(fault);
    }
    // What moves into another account's home below this one counts there.
    std::unique_ptr<QuotaMove> counted;
    if (policy_.homes != nullptr) {
        counted = std::make_unique<QuotaMove>(*policy_.homes, storage_->holdingFolders(from),
                                              storage_->holdingFolders(to));
        AccountUsage::Counts moved;
        bool filesFull = false;
        if (!counted->crossesHomes() || !storage_->measureEntry(from, moved.bytes, moved.files)) {
            counted.reset();
        } else if (!counted->reserve(moved, filesFull)) {
            return shortOf(counted->unreached(), filesFull);
        }
    }
    const storage::Fault fault = move();
    // rename(2) of two names of one file does nothing and succeeds: the
    // entry is still where it was.
    movedAway = fault == storage::Fault::NONE && (!mayStay || storage_->entrySize(from) < 0);
    if (counted != nullptr) counted->settle(movedAway);
    return failed(fault);
}

SessionFiles::Answer SessionFiles::rename(const std::string& from, const std::string& to)
{
    bool movedAway = false;
    return moveCounted(from, to, [&] { return storage_->rename(from, to); }, false, movedAway);
}

SessionFiles::Answer SessionFiles::renameOver(const std::string& from, const std::string& to)
{
    storage::Entry replaced;
    storage::Fault fault = storage::Fault::NONE;
    // A link counts as nothing in the home, whatever it leads to.
    const bool counted = storage_->stat(to, replaced, storage::Storage::Facts::STATUS, fault) && !replaced.folder &&
                         !replaced.link;
    bool movedAway = false;
    Answer answer = moveCounted(from, to, [&] { return storage_->renameOver(from, to); }, true, movedAway);
    if (movedAway && counted) noteChange(to, -replaced.size, -1);
    return answer;
}

SessionFiles::Answer SessionFiles::resize(const std::string& path, std::int64_t size)
{
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    if (!storage_->stat(path, found, storage::Storage::Facts::NAMES, fault)) return failed(fault);
    if (found.folder) return failed(storage::Fault::IS_A_FOLDER);
    // Opened first, nothing cut: another upload of the file (IN_USE) or a
    // file the server may not write stops it before any room is taken.
    std::unique_ptr<storage::FileWriter> writer =
        storage_->openWrite(path, storage::Storage::WriteMode::EXISTING, 0, fault);
    if (writer == nullptr) return failed(fault);
    const std::int64_t before = writer->size();
    if (before < 0) return failed(writer->fault());
    QuotaReservation room(usageFor(path), 0);
    const std::int64_t grown = size - before;
    if (grown > 0 && room.take(grown) != grown) return shortOf(room, false);
    if (!writer->resize(size)) return failed(writer->fault());
    room.settle({grown, 0});
    return {};
}

const std::shared_ptr<AccountUsage>& SessionFiles::usageFor(const std::string& path)
{
    if (policy_.mounts.empty()) return policy_.usage;
    return policy_.usageAt(storage_->entryPlaceOf(path.empty() ? std::string(".") : path));
}

void SessionFiles::noteChange(const std::string& path, std::int64_t bytes, std::int64_t files)
{
    const std::shared_ptr<AccountUsage>& usage = usageFor(path);
    if (usage != nullptr && (bytes != 0 || files != 0)) usage->add(bytes, files);
}

}  // namespace orva3::session
