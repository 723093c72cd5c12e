#include "orva3/azureblob/BlobStorage.h"

#include <algorithm>
#include <utility>

#include "orva3/azureblob/BlobAnswers.h"
#include "orva3/azureblob/BlobFiles.h"
#include "orva3/objectstore/ListingWalk.h"
#include "orva3/objectstore/ObjectFiles.h"
#include "orva3/objectstore/RequestBehind.h"
#include "orva3/storage/ObjectKeys.h"

namespace orva3::azureblob {

using objectstore::entityTagOf;
using objectstore::faultOf;
using objectstore::ticksOf;
using storage::Entry;
using storage::Fault;
namespace ObjectKeys = storage::ObjectKeys;

namespace {

// Azure's longest blob name.
constexpr std::size_t MOST_KEY_BYTES = 1024;

bool hasPattern(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

void fileEntry(const std::string& name, const BlobClient::Answer& facts, Entry& entry)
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

BlobStorage::BlobStorage(BlobEndpoint endpoint, std::string prefix, Limits limits)
    : endpoint_(std::move(endpoint)), prefix_(std::move(prefix)), limits_(limits), client_(endpoint_)
{
}

BlobStorage::~BlobStorage() = default;

bool BlobStorage::reachable(std::string& reason)
{
    // A store that answered lately is not asked again at each login.
    if (BlobClient::answeredWithin(endpoint_, ANSWERED_FRESH_SECONDS)) return true;
    const BlobClient::Answer answer = client_.list(prefix_, true, "", 1);
    if (answer.ok()) return true;
    if (!answer.reached) {
        reason = answer.error;
    } else {
        const std::string code = BlobAnswers::errorCode(answer.body);
        reason = "HTTP " + std::to_string(answer.status) + (code.empty() ? "" : " " + code);
    }
    return false;
}

storage::Capabilities BlobStorage::capabilities() const
{
    storage::Capabilities can;
    can.folderRename = true;
    can.times = true;
    return can;
}

void BlobStorage::endRequest()
{
    forget();
}

void BlobStorage::forget()
{
    known_.forget(*open_);
}

objectstore::KnownName& BlobStorage::knownOf(const std::string& relative)
{
    return known_.of(relative, *open_);
}

bool BlobStorage::resolve(const std::string& path, std::string& relative, bool& folder) const
{
    return ObjectKeys::below(current_, path, relative, folder);
}

bool BlobStorage::folderThere(const std::string& relative, bool& away, std::int64_t* newest)
{
    away = false;
    // The root is there, though only its date needs asking.
    if (relative.empty() && newest == nullptr) return true;
    const BlobClient::Answer answer =
        client_.list(ObjectKeys::folderKey(prefix_, relative), false, "", newest != nullptr ? DATE_KEYS : 1);
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) {
        away = true;
        return false;
    }
    const bool there = relative.empty() || !page.objects.empty() || !page.prefixes.empty();
    if (newest != nullptr) {
        *newest = 0;
        for (const objectstore::S3Answers::Object& object : page.objects) *newest = std::max(*newest, object.modified);
        // The listing's first page too where it holds every blob below.
        if (there) known_.holdPage(relative, DATE_KEYS, std::move(page));
    }
    return there;
}

bool BlobStorage::listedFolder(const std::string& relative, bool& away)
{
    away = false;
    const BlobClient::Answer answer = client_.list(ObjectKeys::folderKey(prefix_, relative), false, "", PAGE_KEYS);
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) {
        away = true;
        return false;
    }
    const bool there = relative.empty() || !page.objects.empty() || !page.prefixes.empty();
    knownOf(relative).folder = there ? 1 : 0;
    if (there) known_.holdPage(relative, PAGE_KEYS, std::move(page));
    return there;
}

BlobStorage::Kind BlobStorage::probe(const std::string& relative)
{
    const std::string key = ObjectKeys::fileKey(prefix_, relative);
    // A name below the top whose folder is not known yet: the folder is
    // asked beside it, on a connection of its own, at once. A new name's
    // listing tells nothing of its folder, and an upload would otherwise
    // wait for two answers one after the other.
    const std::string parent = ObjectKeys::parentOf(relative);
    objectstore::RequestBehind beside;
    if (!parent.empty() && knownOf(parent).folder < 0) {
        beside.start([endpoint = endpoint_, folder = ObjectKeys::folderKey(prefix_, parent)] {
            BlobClient client(endpoint);
            return client.list(folder, false, "", 1);
        });
    }
    const BlobClient::Answer answer = client_.list(key, true, "", PROBE_KEYS);
    if (beside.running()) {
        // Unanswered, it is asked again where it is needed.
        const BlobClient::Answer folderAnswer = beside.take();
        objectstore::S3Answers::ListPage folderPage;
        if (folderAnswer.ok() && BlobAnswers::readListPage(folderAnswer.body, folderPage))
            knownOf(parent).folder = folderPage.objects.empty() && folderPage.prefixes.empty() ? 0 : 1;
    }
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) return Kind::AWAY;
    // Anything that begins with the name: its folder is there.
    if (!page.objects.empty() || !page.prefixes.empty()) knownOf(parent).folder = 1;
    Kind kind = Kind::NOTHING;
    BlobClient::Answer facts;
    const bool told = objectstore::readProbe(page, key, kind, facts);
    objectstore::KnownName& known = knownOf(relative);
    // A cut page without the blob tells at least that it is not there.
    known.file = kind == Kind::FILE ? 1 : 0;
    if (kind == Kind::FILE) {
        // A listing gives the ETag bare, a blob's answers quoted, as a
        // read pinned to it sends it back.
        if (!facts.etag.empty() && facts.etag.front() != '"') facts.etag = '"' + facts.etag + '"';
        known.facts = std::move(facts);
        known.timeKnown = true;
    } else if (told) {
        known.folder = kind == Kind::FOLDER ? 1 : 0;
    }
    return kind;
}

BlobStorage::Kind BlobStorage::kindOf(const std::string& relative, bool folderOnly, BlobClient::Answer* facts,
                                      std::int64_t* newest)
{
    if (relative.empty() && newest == nullptr) return Kind::FOLDER;
    if (!folderOnly && !relative.empty()) {
        // A file its session is writing is there for it as written so far.
        if (BlobWriter* writer = open_->find(ObjectKeys::fileKey(prefix_, relative))) {
            if (facts != nullptr) {
                *facts = BlobClient::Answer();
                facts->reached = true;
                facts->status = 200;
                facts->length = writer->size();
                facts->modified = writer->modifiedSeconds();
            }
            return Kind::FILE;
        }
        const objectstore::KnownName& known = knownOf(relative);
        // A folder seen below another name's listing answers a question of
        // its kind (a blob of the same name beside it, which only another
        // tool makes, is then not looked for).
        if (known.file < 0 && known.folder == 1 && newest == nullptr) return Kind::FOLDER;
        // The listing tells of the blob all a Get Blob Properties would,
        // and of a folder of its name besides.
        if (known.file < 0 && probe(relative) == Kind::AWAY) return Kind::AWAY;
        if (knownOf(relative).file == 1) {
            if (facts != nullptr) *facts = knownOf(relative).facts;
            return Kind::FILE;
        }
    }
    objectstore::KnownName& known = knownOf(relative);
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

bool BlobStorage::changeFolder(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || kindOf(relative, true) != Kind::FOLDER) return false;
    current_ = relative;
    return true;
}

std::string BlobStorage::currentFolder()
{
    return "/" + current_;
}

std::string BlobStorage::placeOf(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return {};
    return "/" + relative;
}

std::string BlobStorage::location(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return {};
    return client_.location(ObjectKeys::fileKey(prefix_, relative));
}

std::string BlobStorage::diskPath(const std::string& location)
{
    // No disk holds a blob: the records name it by its location.
    return location;
}

storage::Storage::NameProblem BlobStorage::checkNewName(const std::string& path) const
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return NAME_STORABLE;
    // A blob's name is UTF-8: a name of other bytes could never be listed back.
    if (!objectstore::validUtf8(relative)) return NAME_NOT_IN_ENCODING;
    if (ObjectKeys::folderKey(prefix_, relative).size() > MOST_KEY_BYTES) return NAME_TOO_LONG;
    return NAME_STORABLE;
}

bool BlobStorage::stat(const std::string& path, Entry& entry, Facts asked, Fault& fault)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) {
        fault = Fault::NOT_FOUND;
        return false;
    }
    BlobClient::Answer facts;
    // A folder's date is its newest blob's: the page that tells it is there
    // tells that too, when it is asked for.
    std::int64_t newest = 0;
    switch (kindOf(relative, folder, &facts, asked == Facts::NAMES ? nullptr : &newest)) {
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

std::int64_t BlobStorage::entrySize(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return -1;
    // A folder's size is 0: its date is not asked for.
    BlobClient::Answer facts;
    switch (kindOf(relative, folder, &facts)) {
    case Kind::FILE: return std::max<std::int64_t>(facts.length, 0);
    case Kind::FOLDER: return 0;
    default: return -1;
    }
}

std::int64_t BlobStorage::fileSize(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || folder || relative.empty()) return -1;
    BlobClient::Answer facts;
    if (kindOf(relative, false, &facts) != Kind::FILE) return -1;
    return std::max<std::int64_t>(facts.length, 0);
}

std::unique_ptr<storage::FileReader> BlobStorage::openRead(const std::string& path, std::int64_t offset, Fault& fault)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) {
        fault = Fault::NOT_FOUND;
        return nullptr;
    }
    // A file its session is still writing has no bytes in the store yet.
    if (!folder && open_->find(ObjectKeys::fileKey(prefix_, relative)) != nullptr) {
        fault = Fault::IN_USE;
        return nullptr;
    }
    // A file not asked after yet in this request is opened by its first
    // bytes' GET, whose answer tells its size, date and version too: a
    // small file's download is that one request.
    const std::string key = ObjectKeys::fileKey(prefix_, relative);
    objectstore::KnownName& known = knownOf(relative);
    if (!folder && !relative.empty() && known.file < 0 && offset >= 0) {
        BlobClient::Answer first = client_.getRange(key, offset, FIRST_READ_BYTES);
        if (first.ok() && first.status == 206 && first.total >= 0) {
            known.file = 1;
            known.facts = first;
            known.facts.body.clear();
            known.facts.length = first.total;
            known.facts.modified = objectstore::modifiedOf(first.modified, first.keptModified);
            auto reader = std::make_unique<BlobReader>(endpoint_, key, first.total, ticksOf(known.facts.modified),
                                                       offset, READ_BYTES, first.etag);
            reader->holdFirst(offset, std::move(first.body));
            return reader;
        }
        if (first.notFound()) {
            known.file = 0;
        } else if (!(first.reached && first.status == 416)) {
            // Past the end (416, an empty blob's too) is told by the facts
            // below; anything else failed.
            fault = first.reached ? faultOf(first) : Fault::FAILED;
            return nullptr;
        }
    }
    BlobClient::Answer facts;
    switch (kindOf(relative, folder, &facts)) {
    case Kind::FILE:
        return std::make_unique<BlobReader>(endpoint_, ObjectKeys::fileKey(prefix_, relative),
                                              std::max<std::int64_t>(facts.length, 0), ticksOf(facts.modified),
                                              offset, READ_BYTES, facts.etag);
    case Kind::FOLDER: fault = Fault::IS_A_FOLDER; break;
    case Kind::AWAY: fault = Fault::FAILED; break;
    case Kind::NOTHING: fault = Fault::NOT_FOUND; break;
    }
    return nullptr;
}

std::unique_ptr<storage::FileWriter> BlobStorage::openWrite(const std::string& path, WriteMode mode, std::int64_t,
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
    switch (kindOf(relative, false)) {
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
    return std::make_unique<BlobWriter>(endpoint_, ObjectKeys::fileKey(prefix_, relative), BLOCK_BYTES, open_,
                                        mode == WriteMode::NEW);
}

std::unique_ptr<storage::Listing> BlobStorage::list(const std::string& path, Facts, Listed& listed)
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
    // folder's stat asked it already when it dated it, and it serves where
    // it held every blob below): one request for both. A name asked to be
    // listed is most often a folder's, so where nothing is known of it yet
    // its folder is asked first; only where that holds nothing is it asked
    // after as a file.
    const bool folderOnly = folder || !pattern.empty();
    const bool writing = !relative.empty() && open_->find(ObjectKeys::fileKey(prefix_, relative)) != nullptr;
    const bool unknown = knownOf(relative).folder < 0 && (folderOnly || knownOf(relative).file < 0);
    if (!writing && unknown) {
        bool away = false;
        listedFolder(relative, away);
        // The top is there all the same: its listing asks again, and fails
        // as its own.
        if (away && !relative.empty()) return nullptr;
    }
    Kind kind = kindOf(relative, folderOnly);
    if (kind == Kind::AWAY && relative.empty()) kind = Kind::FOLDER;
    if (kind == Kind::FOLDER) {
        listed = pattern.empty() ? Listed::FOLDER : Listed::ENTRIES;
        return std::make_unique<BlobListing>(endpoint_, ObjectKeys::folderKey(prefix_, relative), relative.empty(),
                                             pattern, PAGE_KEYS, open_, known_.takePage(relative, PAGE_KEYS, *open_));
    }
    if (kind == Kind::FILE) {
        // The one entry a file's path names: its own name as the pattern.
        listed = Listed::ENTRIES;
        return std::make_unique<BlobListing>(endpoint_, ObjectKeys::folderKey(prefix_, ObjectKeys::parentOf(relative)),
                                             false, ObjectKeys::lastName(relative), PAGE_KEYS, open_);
    }
    return nullptr;
}

Fault BlobStorage::makeFolder(const std::string& path, unsigned int)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (relative.empty()) return Fault::EXISTS;
    if (checkNewName(path) != NAME_STORABLE) return Fault::BAD_NAME;
    const ForgetAfter changes{*this};
    switch (kindOf(relative, false)) {
    case Kind::FILE:
    case Kind::FOLDER: return Fault::EXISTS;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::NOTHING: break;
    }
    const Kind parent = kindOf(ObjectKeys::parentOf(relative), true);
    if (parent != Kind::FOLDER) return parent == Kind::AWAY ? Fault::FAILED : Fault::NOT_FOUND;
    const BlobClient::Answer made = client_.put(ObjectKeys::folderKey(prefix_, relative), {});
    return made.ok() ? Fault::NONE : faultOf(made);
}

Fault BlobStorage::removeFolder(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (relative.empty()) return Fault::DENIED;
    const std::string key = ObjectKeys::folderKey(prefix_, relative);
    const BlobClient::Answer answer = client_.list(key, false, "", 2);
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) return Fault::FAILED;
    if (page.objects.empty()) {
        switch (kindOf(relative, false)) {
        case Kind::FILE: return Fault::NOT_A_FOLDER;
        case Kind::AWAY: return Fault::FAILED;
        default: return Fault::NOT_FOUND;
        }
    }
    if (page.objects.size() > 1 || page.objects[0].key != key) return Fault::NOT_EMPTY;
    // What was learnt of names is dropped only once something changes.
    const ForgetAfter changes{*this};
    const BlobClient::Answer removed = client_.remove(key);
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault BlobStorage::remove(const std::string& path)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder) || relative.empty()) return Fault::NOT_FOUND;
    const ForgetAfter changes{*this};
    switch (kindOf(relative, folder)) {
    case Kind::FOLDER: return Fault::IS_A_FOLDER;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::FILE: break;
    }
    const BlobClient::Answer removed = client_.remove(ObjectKeys::fileKey(prefix_, relative));
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault BlobStorage::rename(const std::string& from, const std::string& to)
{
    return move(from, to, false);
}

Fault BlobStorage::renameOver(const std::string& from, const std::string& to)
{
    return move(from, to, true);
}

Fault BlobStorage::move(const std::string& from, const std::string& to, bool over)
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
    const Kind target = kindOf(toRelative, false);
    if (target == Kind::AWAY) return Fault::FAILED;
    if (target == Kind::FOLDER || (target == Kind::FILE && !over)) return Fault::EXISTS;
    const Kind holder = kindOf(ObjectKeys::parentOf(toRelative), true);
    if (holder != Kind::FOLDER) return holder == Kind::AWAY ? Fault::FAILED : Fault::NOT_FOUND;
    BlobClient::Answer facts;
    switch (kindOf(fromRelative, fromFolder, &facts)) {
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::FOLDER:
        if (target == Kind::FILE) return Fault::EXISTS;
        return moveFolder(fromRelative, toRelative);
    case Kind::FILE: break;
    }
    const std::string fromKey = ObjectKeys::fileKey(prefix_, fromRelative);
    const BlobClient::Answer copied = client_.copy(fromKey, ObjectKeys::fileKey(prefix_, toRelative));
    if (!copied.ok()) return faultOf(copied);
    const BlobClient::Answer removed = client_.remove(fromKey);
    return removed.ok() ? Fault::NONE : faultOf(removed);
}

Fault BlobStorage::moveFolder(const std::string& fromRelative, const std::string& toRelative)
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
        // Told to the client as an S3 store tells it: the same words whatever the store.
        refusal_ = "The folder holds " + std::to_string(objects) + " objects of " + std::to_string(bytes) +
                   " bytes, more than this storage renames (at most " + std::to_string(limits_.renameObjects) +
                   " objects, " + std::to_string(limits_.renameBytes) + " bytes).";
        return Fault::DENIED;
    }
    // Every object copied first, then the old ones deleted: a failure
    // halfway leaves the folder whole where it was.
    std::vector<std::string> moved;
    objectstore::ListingWalk walk;
    objectstore::S3Answers::ListPage page;
    do {
        const BlobClient::Answer answer = client_.list(fromKey, false, walk.token(), PAGE_KEYS);
        if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) return Fault::FAILED;
        for (const objectstore::S3Answers::Object& object : page.objects) {
            const BlobClient::Answer copied = client_.copy(object.key, toKey + object.key.substr(fromKey.size()));
            if (!copied.ok()) return faultOf(copied);
            moved.push_back(object.key);
        }
    } while (walk.another(page));
    if (walk.endless()) {
        refusal_ = objectstore::ListingWalk::ENDLESS_TEXT;
        return Fault::FAILED;
    }
    // A folder that only had folders below it still moves as one.
    if (client_.put(toKey, {}).status == 0) return Fault::FAILED;
    for (const std::string& key : moved) client_.remove(key);
    client_.remove(fromKey);
    return Fault::NONE;
}

Fault BlobStorage::setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode)
{
    // A blob has no mode to keep.
    if (mode != nullptr) return Fault::UNSUPPORTED;
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return Fault::NOT_FOUND;
    if (modified == nullptr) return Fault::NONE;
    // A folder's date is its newest entry's: it keeps none of its own.
    if (relative.empty()) return Fault::UNSUPPORTED;
    const ForgetAfter changes{*this};
    // Being written: the time goes with the upload.
    if (BlobWriter* writer = open_->find(ObjectKeys::fileKey(prefix_, relative))) {
        if (!folder) {
            writer->keepModified(*modified);
            return Fault::NONE;
        }
    }
    switch (kindOf(relative, folder, nullptr)) {
    case Kind::NOTHING: return Fault::NOT_FOUND;
    case Kind::AWAY: return Fault::FAILED;
    case Kind::FOLDER: return Fault::UNSUPPORTED;
    case Kind::FILE: break;
    }
    const BlobClient::Answer kept = client_.setModified(ObjectKeys::fileKey(prefix_, relative), *modified);
    return kept.ok() ? Fault::NONE : faultOf(kept);
}

bool BlobStorage::space(Space&)
{
    return false;
}

bool BlobStorage::count(const std::string& keyPrefix, std::int64_t& bytes, std::int64_t& files)
{
    bytes = 0;
    files = 0;
    objectstore::ListingWalk walk;
    objectstore::S3Answers::ListPage page;
    do {
        const BlobClient::Answer answer = client_.list(keyPrefix, false, walk.token(), PAGE_KEYS);
        if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) return false;
        for (const objectstore::S3Answers::Object& object : page.objects) {
            // Folders' markers are no files.
            if (!object.key.empty() && object.key.back() == '/') continue;
            bytes += object.size;
            ++files;
        }
    } while (walk.another(page));
    if (walk.endless()) refusal_ = objectstore::ListingWalk::ENDLESS_TEXT;
    return !walk.endless();
}

bool BlobStorage::measure(std::int64_t& bytes, std::int64_t& files)
{
    return count(prefix_, bytes, files);
}

bool BlobStorage::measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files)
{
    std::string relative;
    bool folder = false;
    if (!resolve(path, relative, folder)) return false;
    BlobClient::Answer facts;
    switch (kindOf(relative, folder, &facts)) {
    case Kind::FILE:
        bytes = std::max<std::int64_t>(facts.length, 0);
        files = 1;
        return true;
    case Kind::FOLDER: return count(ObjectKeys::folderKey(prefix_, relative), bytes, files);
    default: return false;
    }
}

storage::FolderKey BlobStorage::rootKey()
{
    return storage::FolderKey(client_.location(prefix_));
}

std::vector<storage::FolderKey> BlobStorage::holdingFolders(const std::string& path)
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

}  // namespace orva3::azureblob
