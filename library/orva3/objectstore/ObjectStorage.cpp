#include "orva3/objectstore/ObjectStorage.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "orva3/objectstore/ObjectFiles.h"
#include "orva3/storage/ObjectKeys.h"
#include "orva3/objectstore/ListingWalk.h"
#include "orva3/objectstore/S3Answers.h"

namespace orva3::objectstore {

using storage::Entry;
using storage::Fault;
namespace ObjectKeys = storage::ObjectKeys;

namespace {

// S3's longest key.
constexpr std::size_t MOST_KEY_BYTES = 1024;

bool hasPattern(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

void fileEntry(const std::string& name, const S3Client::Answer& facts, Entry& entry)
{
    entry = Entry();
    entry.name = name;
    entry.size = facts.length < 0 ? 0 : facts.length;
    entry.modified = ticksOf(facts.modified);
    entry.entityTag = entityTagOf(facts.etag);
    entry.mode = 0644;
    entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE;
    entry.holderAllowed = Entry::MAY_READ | Entry::MAY_WRITE | Entry::MAY_ENTER;
}

void folderEntry(const std::string& name, bool root, std::int64_t newest, Entry& entry)
{
    entry = Entry();
    entry.name = name;
    entry.folder = true;
    entry.mode = 0755;
    entry.modified = ticksOf(newest);
    entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE | Entry::MAY_ENTER;
    entry.holderAllowed = root ? 0 : entry.allowed;
    entry.root = root;
}

}  // namespace

ObjectStorage::ObjectStorage(S3Endpoint endpoint, std::string prefix, Limits limits)
    : endpoint_(std::move(endpoint)), prefix_(std::move(prefix)), limits_(limits), client_(endpoint_)
{
}

ObjectStorage::~ObjectStorage() = default;

bool ObjectStorage::reachable(std::string& reason)
{
    // A store that answered lately is not asked again at each login.
    if (S3Client::answeredWithin(client_.endpoint(), ANSWERED_FRESH_SECONDS)) return true;
    const S3Client::Answer answer = client_.list(prefix_, true, "", 1);
    if (answer.ok()) return true;
    if (!answer.reached) {
        reason = answer.error;
    } else {
        const std::string code = S3Answers::errorCode(answer.body);
        reason = "HTTP " + std::to_string(answer.status) + (code.empty() ? "" : " " + code);
    }
    return false;
}

storage::Capabilities ObjectStorage::capabilities() const
{
    storage::Capabilities can;
    can.folderRename = true;
    can.times = true;
    return can;
}

bool ObjectStorage::resolve(const std::string& path, std::string& relative, bool& folder) const
{
    return ObjectKeys::below(current_, path, relative, folder);
}

bool ObjectStorage::folderThere(const std::string& relative, bool& away, std::int64_t* newest)
{
    away = false;
    // The root is there, though only its date needs asking.
    if (relative.empty() && newest == nullptr) return true;
    const S3Client::Answer answer =
        client_.list(ObjectKeys::folderKey(prefix_, relative), false, "", newest != nullptr ? PAGE_KEYS : 1);
    S3Answers::ListPage page;
    if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) {
        away = true;
        return false;
    }
    const bool there = relative.empty() || !page.objects.empty() || !page.prefixes.empty();
    if (newest != nullptr) {
        *newest = 0;
        for (const S3Answers::Object& object : page.objects) *newest = std::max(*newest, object.modified);
        // The listing's own first page: held for it.
        if (there) known_.holdPage(relative, PAGE_KEYS, std::move(page));
    }
    return there;
}

void ObjectStorage::endRequest()
{
    forget();
}

void ObjectStorage::forget()
{
    known_.forget(*open_);
}

KnownName& ObjectStorage::knownOf(const std::string& relative)
{
    return known_.of(relative, *open_);
}

bool ObjectStorage::probe(const std::string& relative, Kind& kind, S3Client::Answer& facts)
{
    const std::string key = ObjectKeys::fileKey(prefix_, relative);
    // A name below the top whose folder is not known yet: the folder is
    // asked beside it, on a connection of its own, at once. A new name's
    // listing tells nothing of its folder, and an upload of one would ask
    // after the folder only once that answer came, two round trips to the
    // store one after the other where this takes one.
    const std::string parent = ObjectKeys::parentOf(relative);
    S3Client::Answer folderAnswer;
    std::thread besides;
    const struct Joined {
        std::thread& thread;
        ~Joined()
        {
            if (thread.joinable()) thread.join();
        }
    } joined{besides};
    if (!relative.empty() && !parent.empty() && knownOf(parent).folder < 0) {
        besides = std::thread([endpoint = endpoint_, folder = ObjectKeys::folderKey(prefix_, parent), &folderAnswer] {
            S3Client client(endpoint);
            folderAnswer = client.list(folder, false, "", 1);
        });
    }
    const S3Client::Answer answer = client_.list(key, true, "", PAGE_KEYS);
    if (besides.joinable()) {
        besides.join();
        // Unanswered, it is asked again where it is needed.
        S3Answers::ListPage folderPage;
        if (folderAnswer.ok() && S3Answers::readListPage(folderAnswer.body, folderPage))
            knownOf(parent).folder = folderPage.objects.empty() && folderPage.prefixes.empty() ? 0 : 1;
    }
    S3Answers::ListPage page;
    if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) {
        kind = Kind::AWAY;
        return true;
    }
    // Anything below the name's folder: that folder is there.
    if (!relative.empty() && (!page.objects.empty() || !page.prefixes.empty()))
        knownOf(ObjectKeys::parentOf(relative)).folder = 1;
    return readProbe(page, key, kind, facts);
}

ObjectStorage::Kind ObjectStorage::kindOf(const std::string& relative, bool folderOnly, S3Client::Answer* facts,
                                          std::int64_t* newest, bool needTime)
{
    if (relative.empty() && newest == nullptr) return Kind::FOLDER;
    KnownName& known = knownOf(relative);
    if (!folderOnly && !relative.empty()) {
        // A file its session is writing is there for it as written so far.
        if (ObjectWriter* writer = open_->find(ObjectKeys::fileKey(prefix_, relative))) {
            if (facts != nullptr) {
                *facts = S3Client::Answer();
                facts->reached = true;
                facts->status = 200;
                facts->length = writer->size();
                facts->modified = writer->modifiedSeconds();
            }
            return Kind::FILE;
        }
        // Asked for its kind or size alone: one listing tells whether a
        // file or a folder is there, where a HEAD tells only of the file.
        if (known.file < 0 && known.folder < 0 && !needTime && newest == nullptr) {
            Kind kind = Kind::NOTHING;
            S3Client::Answer listed;
            const bool told = probe(relative, kind, listed);
            if (kind == Kind::AWAY) return kind;
            // A cut page without the object tells at least that it is not there.
            known.file = kind == Kind::FILE ? 1 : 0;
            if (kind == Kind::FILE) {
                known.facts = std::move(listed);
                known.timeKnown = false;
            } else if (told) {
                known.folder = kind == Kind::FOLDER ? 1 : 0;
            }
        }
        // A folder seen below another name's listing answers a question of
        // its kind (an object of the same name beside it, which only
        // another tool makes, is then not looked for).
        if (known.file < 0 && known.folder == 1 && !needTime && newest == nullptr) return Kind::FOLDER;
        if (known.file == 1 && (known.timeKnown || !needTime)) {
            if (facts != nullptr) *facts = known.facts;
            return Kind::FILE;
        }
        if (known.file != 0) {
            S3Client::Answer answer = client_.head(ObjectKeys::fileKey(prefix_, relative));
            if (answer.ok()) {
                answer.modified = modifiedOf(answer.modified, answer.keptModified);
                answer.body.clear();
                known.file = 1;
                known.facts = answer;
                known.timeKnown = true;
                if (facts != nullptr) *facts = std::move(answer);
                return Kind::FILE;
            }
            if (!answer.notFound()) return Kind::AWAY;
            known.file = 0;
        }
    }
    if (known.folder >= 0 && (newest == nullptr || known.newestKnown)) {
        if (newest != nullptr) *newest = known.newest;
        return known.folder == 1 ? Kind::FOLDER : Kind::NOTHING;
    }
    bool away = false;
    const bool folder = folderThere(relative, away, newest);
    if (away) return Kind::AWAY;
    known.folder = folder ? 1 : 0;
    if (newest != nullptr) {
        known.newestKnown = true;
        known.newest = *newest;
    }
    return folder ? Kind::FOLDER : Kind::NOTHING;
}

bool ObjectStorage::changeFolder(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || kindOf(relative, true) != Kind::FOLDER) return false;
    current_ = relative;
    return true;
}

std::string ObjectStorage::currentFolder()
{
    return "/" + current_;
}

std::string ObjectStorage::placeOf(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return {};
    return "/" + relative;
}

std::string ObjectStorage::location(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return {};
    return client_.location(ObjectKeys::fileKey(prefix_, relative));
}

std::string ObjectStorage::diskPath(const std::string& location)
{
    // No disk holds an object: the records name it by its location.
    return location;
}

storage::Storage::NameProblem ObjectStorage::checkNewName(const std::string& path) const
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return NAME_STORABLE;
    // A key is UTF-8: a name of other bytes could never be listed back.
    if (!validUtf8(relative)) return NAME_NOT_IN_ENCODING;
    if (ObjectKeys::folderKey(prefix_, relative).size() > MOST_KEY_BYTES) return NAME_TOO_LONG;
    return NAME_STORABLE;
}

bool ObjectStorage::stat(const std::string& path, Entry& entry, Facts facts_, Fault& fault)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) {
        fault = Fault::NOT_FOUND;
        return false;
    }
    S3Client::Answer facts;
    // A folder's date is its newest key's: the page that tells it is there
    // tells that too, when it is asked for.
    std::int64_t newest = 0;
    switch (kindOf(relative, folder, &facts, facts_ == Facts::NAMES ? nullptr : &newest, facts_ != Facts::NAMES)) {
    case Kind::FILE:
        fileEntry(ObjectKeys::lastName(relative), facts, entry);
        return true;
    case Kind::FOLDER:
        folderEntry(relative.empty() ? "." : ObjectKeys::lastName(relative), relative.empty(), newest, entry);
        return true;
    case Kind::AWAY:
        fault = Fault::FAILED;
        return false;
    case Kind::NOTHING:
        break;
    }
    fault = Fault::NOT_FOUND;
    return false;
}

std::int64_t ObjectStorage::entrySize(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return -1;
    // A folder's size is 0: its date is not asked for.
    S3Client::Answer facts;
    switch (kindOf(relative, folder, &facts, nullptr, false)) {
    case Kind::FILE: return std::max<std::int64_t>(facts.length, 0);
    case Kind::FOLDER: return 0;
    default: return -1;
    }
}

std::int64_t ObjectStorage::fileSize(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || folder || relative.empty()) return -1;
    S3Client::Answer facts;
    if (kindOf(relative, false, &facts, nullptr, false) != Kind::FILE) return -1;
    return std::max<std::int64_t>(facts.length, 0);
}

std::unique_ptr<storage::FileReader> ObjectStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) {
        fault = Fault::NOT_FOUND;
        return nullptr;
    }
    S3Client::Answer facts;
    // A file its session is still writing has no bytes in the store yet.
    if (!folder && open_->find(ObjectKeys::fileKey(prefix_, relative)) != nullptr) {
        fault = Fault::IN_USE;
        return nullptr;
    }
    // A file not asked after yet in this request is opened by its first
    // bytes' GET, whose answer tells its size, date and version too: a
    // small file's download is that one request.
    const std::string key = ObjectKeys::fileKey(prefix_, relative);
    KnownName& known = knownOf(relative);
    if (!folder && !relative.empty() && !(known.file == 1 && known.timeKnown) && known.file != 0 && offset >= 0) {
        S3Client::Answer first = client_.getRange(key, offset, FIRST_READ_BYTES);
        const std::int64_t size = first.status == 206 ? first.total : first.status == 200 ? first.length : -1;
        if (first.ok() && size >= 0) {
            known.file = 1;
            known.timeKnown = true;
            known.facts = first;
            known.facts.body.clear();
            known.facts.length = size;
            known.facts.modified = modifiedOf(first.modified, first.keptModified);
            auto reader = std::make_unique<ObjectReader>(endpoint_, key, size, ticksOf(known.facts.modified), offset,
                                                         READ_BYTES, first.etag);
            // A whole answer (200) holds the object from its start.
            reader->holdFirst(first.status == 200 ? 0 : offset, std::move(first.body));
            return reader;
        }
        if (first.notFound()) {
            known.file = 0;
        } else if (!(first.reached && first.status == 416)) {
            // Past the end (416) is told by the facts below; anything else failed.
            fault = first.reached ? faultOf(first) : Fault::FAILED;
            return nullptr;
        }
    }
    switch (kindOf(relative, folder, &facts)) {
    case Kind::FILE:
        return std::make_unique<ObjectReader>(endpoint_, key, std::max<std::int64_t>(facts.length, 0),
                                              ticksOf(facts.modified), offset, READ_BYTES, facts.etag);
    case Kind::FOLDER: fault = Fault::IS_A_FOLDER; break;
    case Kind::AWAY: fault = Fault::FAILED; break;
    case Kind::NOTHING: fault = Fault::NOT_FOUND; break;
    }
    return nullptr;
}

std::unique_ptr<storage::FileWriter> ObjectStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t,
                                                              Fault& fault, unsigned int)
{
    if (mode != WriteMode::NEW && mode != WriteMode::REPLACE) {
        fault = Fault::UNSUPPORTED;
        return nullptr;
    }
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || relative.empty() || folder) {
        fault = relative.empty() || folder ? Fault::IS_A_FOLDER : Fault::NOT_FOUND;
        return nullptr;
    }
    if (checkNewName(path) != NAME_STORABLE) {
        fault = Fault::BAD_NAME;
        return nullptr;
    }
    switch (kindOf(relative, false, nullptr, nullptr, false)) {
    case Kind::FOLDER: fault = Fault::IS_A_FOLDER; return nullptr;
    case Kind::AWAY: fault = Fault::FAILED; return nullptr;
    case Kind::FILE:
        if (mode == WriteMode::NEW) {
            fault = Fault::EXISTS;
            return nullptr;
        }
        break;
    case Kind::NOTHING: break;
    }
    // As on a disk, a file is made only in a folder that is there.
    if (kindOf(ObjectKeys::parentOf(relative), true) != Kind::FOLDER) {
        fault = Fault::NOT_FOUND;
        return nullptr;
    }
    return std::make_unique<ObjectWriter>(endpoint_, ObjectKeys::fileKey(prefix_, relative), PART_BYTES, open_,
                                          mode == WriteMode::NEW);
}

std::unique_ptr<storage::Listing> ObjectStorage::list(const std::string& path, Facts, Listed& listed)
{
    listed = Listed::NOTHING;
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return nullptr;
    std::string pattern;
    if (!folder && hasPattern(ObjectKeys::lastName(relative))) {
        pattern = ObjectKeys::lastName(relative);
        relative = ObjectKeys::parentOf(relative);
    }
    // The page that tells a folder is there is the listing's first (a
    // folder's stat asked it already when it dated it): one request for
    // both. A name asked to be listed is most often a folder's, so where
    // nothing is known of it yet its folder is asked first; only where
    // that holds nothing is it asked after as a file.
    const bool folderOnly = folder || !pattern.empty();
    std::int64_t newest = 0;
    if (!folderOnly && !relative.empty() && open_->find(ObjectKeys::fileKey(prefix_, relative)) == nullptr) {
        const KnownName& known = knownOf(relative);
        if (known.file < 0 && known.folder < 0 && kindOf(relative, true, nullptr, &newest, false) == Kind::AWAY)
            return nullptr;
    }
    Kind kind = kindOf(relative, folderOnly, nullptr, folderOnly ? &newest : nullptr, false);
    // The top is there all the same: its listing asks again, and fails as
    // its own.
    if (kind == Kind::AWAY && relative.empty()) kind = Kind::FOLDER;
    if (kind == Kind::FOLDER) {
        listed = pattern.empty() ? Listed::FOLDER : Listed::ENTRIES;
        return std::make_unique<ObjectListing>(endpoint_, ObjectKeys::folderKey(prefix_, relative), relative.empty(),
                                               pattern, PAGE_KEYS, open_, known_.takePage(relative, PAGE_KEYS, *open_));
    }
    if (kind == Kind::FILE) {
        // The one entry a file's path names: its own name as the pattern.
        listed = Listed::ENTRIES;
        return std::make_unique<ObjectListing>(endpoint_, ObjectKeys::folderKey(prefix_, ObjectKeys::parentOf(relative)),
                                               false, ObjectKeys::lastName(relative), PAGE_KEYS, open_);
    }
    return nullptr;
}

Fault ObjectStorage::makeFolder(const std::string& path, unsigned int)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (relative.empty()) return Fault::EXISTS;
    if (checkNewName(path) != NAME_STORABLE) return Fault::BAD_NAME;
    const ForgetAfter changes{*this};
    switch (kindOf(relative, false, nullptr, nullptr, false)) {
    case Kind::FILE:
    case Kind::FOLDER: return Fault::EXISTS;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::NOTHING: break;
    }
    const Kind parent = kindOf(ObjectKeys::parentOf(relative), true);
    if (parent != Kind::FOLDER) return parent == Kind::AWAY ? Fault::FAILED : Fault::NOT_FOUND;
    const S3Client::Answer made = client_.put(ObjectKeys::folderKey(prefix_, relative), {});
    return made.ok() ? Fault::NONE : faultOf(made);
}

Fault ObjectStorage::removeFolder(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (relative.empty()) return Fault::DENIED;
    const ForgetAfter changes{*this};
    const std::string key = ObjectKeys::folderKey(prefix_, relative);
    const S3Client::Answer answer = client_.list(key, false, "", 2);
    S3Answers::ListPage page;
    if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) return Fault::FAILED;
    if (page.objects.empty()) {
        return client_.head(ObjectKeys::fileKey(prefix_, relative)).ok() ? Fault::NOT_A_FOLDER : Fault::NOT_FOUND;
    }
    if (page.objects.size() > 1 || page.objects[0].key != key) return Fault::NOT_EMPTY;
    const S3Client::Answer removed = client_.remove(key);
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault ObjectStorage::remove(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || relative.empty()) return Fault::NOT_FOUND;
    const ForgetAfter changes{*this};
    switch (kindOf(relative, folder, nullptr, nullptr, false)) {
    case Kind::FOLDER: return Fault::IS_A_FOLDER;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::FILE: break;
    }
    const S3Client::Answer removed = client_.remove(ObjectKeys::fileKey(prefix_, relative));
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault ObjectStorage::rename(const std::string& from, const std::string& to)
{
    return move(from, to, false);
}

Fault ObjectStorage::renameOver(const std::string& from, const std::string& to)
{
    return move(from, to, true);
}

Fault ObjectStorage::move(const std::string& from, const std::string& to, bool over)
{
    refusal_.clear();
    std::string fromRelative;
    std::string toRelative;
    bool fromFolder = false;
    bool toFolder = false;
    if (!resolve(from, fromRelative, fromFolder) || !resolve(to, toRelative, toFolder)) return Fault::NOT_FOUND;
    // The root never moves.
    if (fromRelative.empty() || toRelative.empty()) return Fault::DENIED;
    if (fromRelative == toRelative) return Fault::NONE;
    const ForgetAfter changes{*this};
    const Kind target = kindOf(toRelative, false, nullptr, nullptr, false);
    if (target == Kind::AWAY) return Fault::FAILED;
    if (target == Kind::FOLDER || (target == Kind::FILE && !over)) return Fault::EXISTS;
    const Kind holder = kindOf(ObjectKeys::parentOf(toRelative), true);
    if (holder != Kind::FOLDER) return holder == Kind::AWAY ? Fault::FAILED : Fault::NOT_FOUND;
    S3Client::Answer facts;
    switch (kindOf(fromRelative, fromFolder, &facts, nullptr, false)) {
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::FOLDER:
        if (target == Kind::FILE) return Fault::EXISTS;
        return moveFolder(fromRelative, toRelative);
    case Kind::FILE: break;
    }
    const std::string fromKey = ObjectKeys::fileKey(prefix_, fromRelative);
    const S3Client::Answer copied = copyObject(fromKey, ObjectKeys::fileKey(prefix_, toRelative), facts.length);
    if (!copied.ok()) return faultOf(copied);
    const S3Client::Answer removed = client_.remove(fromKey);
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault ObjectStorage::moveFolder(const std::string& fromRelative, const std::string& toRelative)
{
    const std::string fromKey = ObjectKeys::folderKey(prefix_, fromRelative);
    const std::string toKey = ObjectKeys::folderKey(prefix_, toRelative);
    // Never into itself.
    if (toKey.compare(0, fromKey.size(), fromKey) == 0) return Fault::INVALID;
    std::int64_t bytes = 0;
    std::int64_t objects = 0;
    if (!count(fromKey, bytes, objects)) return Fault::FAILED;
    if ((limits_.renameObjects > 0 && objects > limits_.renameObjects) ||
        (limits_.renameBytes > 0 && bytes > limits_.renameBytes)) {
        refusal_ = "The folder holds " + std::to_string(objects) + " objects of " + std::to_string(bytes) +
                   " bytes, more than this storage renames (at most " + std::to_string(limits_.renameObjects) +
                   " objects, " + std::to_string(limits_.renameBytes) + " bytes).";
        return Fault::DENIED;
    }
    // Every object copied first, then the old ones deleted: a failure
    // halfway leaves the folder whole where it was.
    std::vector<std::string> moved;
    ListingWalk walk;
    S3Answers::ListPage page;
    do {
        const S3Client::Answer answer = client_.list(fromKey, false, walk.token(), PAGE_KEYS);
        if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) return Fault::FAILED;
        for (const S3Answers::Object& object : page.objects) {
            const S3Client::Answer copied =
                copyObject(object.key, toKey + object.key.substr(fromKey.size()), object.size);
            if (!copied.ok()) return faultOf(copied);
            moved.push_back(object.key);
        }
    } while (walk.another(page));
    if (walk.endless()) {
        refusal_ = ListingWalk::ENDLESS_TEXT;
        return Fault::FAILED;
    }
    // A folder that only had folders below it still moves as one.
    if (client_.put(toKey, {}).status == 0) return Fault::FAILED;
    for (const std::string& key : moved) client_.remove(key);
    client_.remove(fromKey);
    return Fault::NONE;
}

std::int64_t ObjectStorage::copyPartBytes(std::int64_t size, std::int64_t copyWholeBytes)
{
    const std::int64_t part = std::clamp(copyWholeBytes, COPY_PART_LEAST, COPY_PART_MOST);
    return std::max(part, (size + MOST_PARTS - 1) / MOST_PARTS);
}

S3Client::Answer ObjectStorage::copyObject(const std::string& fromKey, const std::string& toKey, std::int64_t size)
{
    if (limits_.copyWholeBytes > 0 && size > limits_.copyWholeBytes) return copyInParts(fromKey, toKey, size);
    return client_.copy(fromKey, toKey);
}

S3Client::Answer ObjectStorage::copyInParts(const std::string& fromKey, const std::string& toKey, std::int64_t size)
{
    // The store copies the ranges itself. A libcurl that signs
    // x-amz-copy-source-range out of SigV4's order (before 8.10 it sorted
    // "name:value" lines, where SigV4 sorts names) is refused its
    // signature: the ranges then pass through here.
    S3Client::Answer answer = copyRanges(fromKey, toKey, size, true);
    if (answer.reached && answer.status == 403 && S3Answers::errorCode(answer.body) == "SignatureDoesNotMatch")
        answer = copyRanges(fromKey, toKey, size, false);
    return answer;
}

S3Client::Answer ObjectStorage::copyRanges(const std::string& fromKey, const std::string& toKey, std::int64_t size,
                                           bool inStore)
{
    S3Client::Answer created = client_.createUpload(toKey);
    std::string uploadId;
    if (!created.ok()) return created;
    if (!S3Answers::readUploadId(created.body, uploadId)) {
        created.status = 500;
        return created;
    }
    const std::int64_t partBytes = inStore ? copyPartBytes(size, limits_.copyWholeBytes)
                                           : std::max(PART_BYTES, (size + MOST_PARTS - 1) / MOST_PARTS);
    std::vector<S3Client::Part> parts;
    for (std::int64_t first = 0; first < size; first += partBytes) {
        const int number = static_cast<int>(parts.size()) + 1;
        const std::int64_t length = std::min(size - first, partBytes);
        S3Client::Answer part;
        if (inStore) {
            part = client_.copyPart(fromKey, toKey, uploadId, number, first, first + length - 1);
        } else {
            part = client_.getRange(fromKey, first, length);
            // A source that changed meanwhile gives another length: no copy.
            if (part.ok() && static_cast<std::int64_t>(part.body.size()) != length) part.status = 500;
            if (part.ok()) part = client_.uploadPart(toKey, uploadId, number, part.body);
            if (part.ok() && part.etag.empty()) part.status = 500;
        }
        if (!part.ok()) {
            client_.abortUpload(toKey, uploadId);
            return part;
        }
        parts.emplace_back(number, part.etag);
    }
    const S3Client::Answer completed = client_.completeUpload(toKey, uploadId, parts);
    if (!completed.ok()) client_.abortUpload(toKey, uploadId);
    return completed;
}

Fault ObjectStorage::setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode)
{
    // An object has no mode to keep.
    if (mode != nullptr) return Fault::UNSUPPORTED;
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (modified == nullptr) return Fault::NONE;
    // A folder's date is its newest entry's: it keeps none of its own.
    if (relative.empty()) return Fault::UNSUPPORTED;
    const ForgetAfter changes{*this};
    const std::string key = ObjectKeys::fileKey(prefix_, relative);
    // Being written: the time goes with the upload.
    if (ObjectWriter* writer = open_->find(key)) {
        if (!folder) {
            writer->keepModified(*modified);
            return Fault::NONE;
        }
    }
    S3Client::Answer facts;
    switch (kindOf(relative, folder, &facts, nullptr, false)) {
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::FOLDER: return Fault::UNSUPPORTED;
    case Kind::FILE: break;
    }
    // Copied onto itself with the time in its metadata; an object larger
    // than one copy takes is not (it would be copied in parts).
    if (limits_.copyWholeBytes > 0 && facts.length > limits_.copyWholeBytes) return Fault::UNSUPPORTED;
    const S3Client::Answer kept = client_.setModified(key, *modified);
    return kept.ok() ? Fault::NONE : faultOf(kept);
}

bool ObjectStorage::space(Space&)
{
    return false;
}

bool ObjectStorage::count(const std::string& keyPrefix, std::int64_t& bytes, std::int64_t& files)
{
    bytes = 0;
    files = 0;
    ListingWalk walk;
    S3Answers::ListPage page;
    do {
        const S3Client::Answer answer = client_.list(keyPrefix, false, walk.token(), PAGE_KEYS);
        if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) return false;
        for (const S3Answers::Object& object : page.objects) {
            // Folders' markers are no files.
            if (!object.key.empty() && object.key.back() == '/') continue;
            bytes += object.size;
            ++files;
        }
    } while (walk.another(page));
    if (walk.endless()) refusal_ = ListingWalk::ENDLESS_TEXT;
    return !walk.endless();
}

bool ObjectStorage::measure(std::int64_t& bytes, std::int64_t& files)
{
    return count(prefix_, bytes, files);
}

bool ObjectStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return false;
    S3Client::Answer facts;
    switch (kindOf(relative, folder, &facts, nullptr, false)) {
    case Kind::FILE:
        bytes = std::max<std::int64_t>(facts.length, 0);
        files = 1;
        return true;
    case Kind::FOLDER: return count(ObjectKeys::folderKey(prefix_, relative), bytes, files);
    default: return false;
    }
}

storage::FolderKey ObjectStorage::rootKey()
{
    return storage::FolderKey(client_.location(prefix_));
}

std::vector<storage::FolderKey> ObjectStorage::holdingFolders(const std::string& path)
{
    std::vector<storage::FolderKey> folders;
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return folders;
    for (std::string holder = ObjectKeys::parentOf(relative);; holder = ObjectKeys::parentOf(holder)) {
        folders.emplace_back(client_.location(ObjectKeys::folderKey(prefix_, holder)));
        if (holder.empty()) break;
    }
    return folders;
}

}  // namespace orva3::objectstore
