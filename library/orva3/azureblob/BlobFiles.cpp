#include "orva3/azureblob/BlobFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "orva3/azureblob/BlobAnswers.h"
#include "orva3/objectstore/ObjectFiles.h"

namespace orva3::azureblob {

using objectstore::entityTagOf;
using objectstore::faultOf;
using objectstore::ticksOf;
using storage::Entry;
using storage::Fault;

// --- reading ---------------------------------------------------------------

BlobReader::BlobReader(const BlobEndpoint& endpoint, std::string key, std::int64_t size, std::int64_t modifiedTicks,
                       std::int64_t offset, std::int64_t window, std::string etag)
    : client_(endpoint), key_(std::move(key)), etag_(std::move(etag)), location_(client_.location(key_)), size_(size),
      modified_(modifiedTicks), position_(offset), window_(std::max<std::int64_t>(window, 1)),
      stream_(
          [this](const std::string& key, std::int64_t from, std::int64_t end, const objectstore::S3Client::Sink& sink,
                 const std::function<bool()>& stopped, const std::string& ifMatch) {
              return client_.getStream(key, from, end, sink, stopped, ifMatch);
          },
          static_cast<std::size_t>(window_))
{
}

int BlobReader::read(char* buffer, int length)
{
    const int count = readAt(position_, buffer, length);
    if (count > 0) position_ += count;
    return count;
}

int BlobReader::readAt(std::int64_t offset, char* buffer, int length)
{
    if (offset < 0) {
        fault_ = Fault::INVALID;
        return -1;
    }
    // A read is answered whole, across the pieces the store sends: a client
    // given less than it asked may ask for less from then on.
    int done = 0;
    while (done < length && offset + done < size_) {
        const int count = readSome(offset + done, buffer + done, length - done);
        // What was read already is answered; the failure comes with the next read.
        if (count < 0) return done > 0 ? done : -1;
        // The blob changed meanwhile: shorter than it was.
        if (count == 0) break;
        done += count;
    }
    return done;
}

int BlobReader::readSome(std::int64_t at, char* buffer, int length)
{
    if (at >= windowStart_ && at < windowStart_ + static_cast<std::int64_t>(bytes_.size())) {
        const std::size_t from = static_cast<std::size_t>(at - windowStart_);
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), bytes_.size() - from);
        std::memcpy(buffer, bytes_.data() + from, count);
        return static_cast<int>(count);
    }
    // A read elsewhere than where the GET running has come to (the first,
    // or a jump) begins the GET from there on to the end.
    if ((!stream_.running() || stream_.position() != at) && !stream_.start(key_, at, size_, etag_)) {
        // No thread to be had: a window by a GET now, only slower.
        if (!fetch(at, length)) return -1;
        return bytes_.empty() ? 0 : readSome(at, buffer, length);
    }
    const int count = stream_.take(buffer, length);
    if (count >= 0) return count;
    // A GET cut after it gave bytes is begun again from where it stopped;
    // one that failed before giving any is the read's failure.
    const bool again = stream_.gave();
    stream_.stop();
    if (again) return readSome(at, buffer, length);
    fault_ = faultOf(stream_.failure());
    error_ = static_cast<std::uint32_t>(stream_.failure().status);
    return -1;
}

bool BlobReader::fetch(std::int64_t offset, int length)
{
    const std::int64_t want = std::min(std::max<std::int64_t>(window_, length), size_ - offset);
    BlobClient::Answer answer = client_.getRange(key_, offset, want, etag_);
    if (!answer.ok()) {
        fault_ = faultOf(answer);
        error_ = static_cast<std::uint32_t>(answer.status);
        return false;
    }
    bytes_ = std::move(answer.body);
    windowStart_ = offset;
    return true;
}

// --- writing ---------------------------------------------------------------

BlobWriter::BlobWriter(const BlobEndpoint& endpoint, std::string key, std::int64_t blockBytes,
                       std::shared_ptr<OpenBlobs> open, bool onlyNew)
    : endpoint_(endpoint), client_(endpoint), key_(std::move(key)), location_(client_.location(key_)),
      blockBytes_(blockBytes), onlyNew_(onlyNew), upload_(BlobClient::newUpload()), open_(std::move(open)),
      began_(static_cast<std::int64_t>(std::time(nullptr)))
{
    // The newest writer of a key is the one a stat tells of.
    if (open_ != nullptr) open_->writers[key_] = this;
}

BlobWriter::~BlobWriter()
{
    leave();
    // Every block on its way ends before its bytes go; unfinished, no list
    // names them and the blob stays as it was.
    for (Sending& sending : senders_)
        if (sending.request.running()) sending.request.take();
}

void BlobWriter::leave()
{
    if (open_ == nullptr) return;
    if (open_->find(key_) == this) open_->writers.erase(key_);
    open_.reset();
}

bool BlobWriter::failed(const BlobClient::Answer& answer)
{
    fault_ = faultOf(answer);
    error_ = static_cast<std::uint32_t>(answer.status);
    return false;
}

bool BlobWriter::failedToMake(const BlobClient::Answer& answer)
{
    failed(answer);
    // Another client made the file since the name was found free.
    if (onlyNew_ && BlobClient::refusedAsThere(answer)) fault_ = Fault::EXISTS;
    return false;
}

bool BlobWriter::settle(Sending& sending)
{
    if (!sending.request.running()) return true;
    const BlobClient::Answer sent = sending.request.take();
    sending.bytes.clear();
    if (!sent.ok()) return failed(sent);
    return true;
}

bool BlobWriter::settleAll()
{
    // Each waited for, even after one failed: none is left running.
    bool all = true;
    for (Sending& sending : senders_)
        if (!settle(sending) && all) all = false;
    return all && fault_ == Fault::NONE;
}

bool BlobWriter::sendBlock()
{
    Sending& sending = senders_[next_];
    // The oldest block on its way is this sender's: waited for first.
    if (!settle(sending)) return false;
    next_ = (next_ + 1) % senders_.size();
    if (sending.client == nullptr) sending.client = std::make_unique<BlobClient>(endpoint_);
    const std::string id = BlobClient::blockId(upload_, static_cast<int>(blocks_.size()) + 1);
    blocks_.push_back(id);
    sending.bytes.swap(pending_);
    pending_.clear();
    BlobClient* client = sending.client.get();
    const std::string* bytes = &sending.bytes;
    sending.request.start([client, bytes, id, this] { return client->putBlock(key_, id, *bytes); });
    return true;
}

int BlobWriter::write(const char* bytes, int length)
{
    if (finished_ || fault_ != Fault::NONE) {
        if (fault_ == Fault::NONE) fault_ = Fault::FAILED;
        return -1;
    }
    // A block refused behind the writes fails the next one.
    for (Sending& sending : senders_)
        if (sending.request.running() && sending.request.answered() && !settle(sending)) return -1;
    pending_.append(bytes, static_cast<std::size_t>(length));
    written_ += length;
    if (static_cast<std::int64_t>(pending_.size()) >= blockBytes_ && !sendBlock()) return -1;
    return length;
}

int BlobWriter::writeAt(std::int64_t offset, const char* bytes, int length)
{
    // Only in order: the end of what was written.
    if (offset != written_) {
        fault_ = Fault::UNSUPPORTED;
        return -1;
    }
    return write(bytes, length);
}

bool BlobWriter::resize(std::int64_t size)
{
    if (size == written_) return true;
    fault_ = Fault::UNSUPPORTED;
    return false;
}

bool BlobWriter::finish()
{
    if (finished_) return true;
    if (fault_ != Fault::NONE) return false;
    BlobClient::Answer made;
    if (blocks_.empty()) {
        made = client_.put(key_, pending_, kept_, onlyNew_);
        if (!made.ok()) return failedToMake(made);
    } else {
        if (!pending_.empty() && !sendBlock()) {
            settleAll();
            return false;
        }
        if (!settleAll()) return false;
        made = client_.putBlockList(key_, blocks_, kept_, onlyNew_);
        if (!made.ok()) return failedToMake(made);
    }
    pending_.clear();
    finished_ = true;
    if (open_ != nullptr) {
        // The blob as the store answered its making (a time set while it
        // was written went up with it): its storage need not ask after it.
        open_->stale = true;
        ++open_->changes;
        OpenBlobs::Made& blob = open_->made[key_];
        blob.size = written_;
        blob.etag = made.etag;
        blob.modified = kept_ >= 0 ? kept_ : made.modified > 0 ? made.modified : -1;
    }
    // Made: from now on the store tells of it.
    leave();
    return true;
}

// --- listing ---------------------------------------------------------------

namespace {

constexpr int FOLDER_ALLOWED = Entry::MAY_READ | Entry::MAY_WRITE | Entry::MAY_ENTER;

Entry folderNamed(const std::string& name, std::int64_t modifiedSeconds)
{
    Entry entry;
    entry.name = name;
    entry.folder = true;
    entry.allowed = FOLDER_ALLOWED;
    entry.holderAllowed = FOLDER_ALLOWED;
    entry.mode = 0755;
    entry.modified = ticksOf(modifiedSeconds);
    return entry;
}

Entry fileNamed(const std::string& name, const objectstore::S3Answers::Object& object)
{
    Entry entry;
    entry.name = name;
    entry.size = object.size;
    entry.modified = ticksOf(object.modified);
    entry.entityTag = entityTagOf(object.etag);
    entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE;
    entry.holderAllowed = FOLDER_ALLOWED;
    entry.mode = 0644;
    return entry;
}

Entry uploadNamed(const std::string& name, const BlobWriter& writer)
{
    Entry entry;
    entry.name = name;
    entry.size = const_cast<BlobWriter&>(writer).size();
    entry.modified = ticksOf(writer.modifiedSeconds());
    entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE;
    entry.holderAllowed = FOLDER_ALLOWED;
    entry.mode = 0644;
    return entry;
}

}  // namespace

BlobListing::BlobListing(const BlobEndpoint& endpoint, std::string keyPrefix, bool root, std::string pattern,
                         int pageKeys, std::shared_ptr<OpenBlobs> open,
                         std::shared_ptr<const objectstore::S3Answers::ListPage> first)
    : client_(endpoint), keyPrefix_(std::move(keyPrefix)), root_(root), pattern_(std::move(pattern)),
      pageKeys_(pageKeys), open_(std::move(open)), held_(std::move(first)),
      heldAt_(open_ != nullptr ? open_->changes : 0)
{
}

void BlobListing::keepMatching(std::size_t from)
{
    if (pattern_.empty()) return;
    entries_.erase(std::remove_if(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end(),
                                  [&](const Entry& e) { return fnmatch(pattern_.c_str(), e.name.c_str(), 0) != 0; }),
                   entries_.end());
}

void BlobListing::addOpenUploads(bool all)
{
    // The files the session is writing in this folder: each in place of
    // the blob of its name, and, at the listing's end, those the store has
    // none of yet.
    if (open_ == nullptr) return;
    for (Entry& entry : entries_) {
        if (entry.folder) continue;
        if (BlobWriter* writer = open_->find(keyPrefix_ + entry.name)) {
            entry = uploadNamed(entry.name, *writer);
            listed_[entry.name] = true;
        }
    }
    if (!all) return;
    const std::size_t from = entries_.size();
    for (auto it = open_->writers.lower_bound(keyPrefix_);
         it != open_->writers.end() && it->first.compare(0, keyPrefix_.size(), keyPrefix_) == 0; ++it) {
        const std::string name = it->first.substr(keyPrefix_.size());
        if (name.empty() || name.find('/') != std::string::npos || listed_.count(name) != 0) continue;
        entries_.push_back(uploadNamed(name, *it->second));
    }
    keepMatching(from);
}

bool BlobListing::readFirstPage()
{
    first_ = false;
    entries_.clear();
    at_ = 0;
    // The page the storage asked already, where nothing changed since.
    const std::shared_ptr<const objectstore::S3Answers::ListPage> held = std::move(held_);
    const bool reuse = held != nullptr && (open_ == nullptr || open_->changes == heldAt_);
    objectstore::S3Answers::ListPage asked;
    if (!reuse) {
        const BlobClient::Answer answer = client_.list(keyPrefix_, false, "", pageKeys_);
        if (!answer.ok() || !BlobAnswers::readListPage(answer.body, asked)) {
            more_ = false;
            return false;
        }
    }
    const objectstore::S3Answers::ListPage& page = reuse ? *held : asked;
    // Every blob below, at any depth: files of the folder, and the folders
    // below with their newest blob's date (a marker's too: a folder made
    // and left empty is dated by its making).
    for (const objectstore::S3Answers::Object& object : page.objects) {
        // A time a client set is the blob's date already (BlobAnswers).
        const std::int64_t date = object.modified;
        newest_ = std::max(newest_, date);
        if (object.key.size() <= keyPrefix_.size()) continue;
        const std::string rest = object.key.substr(keyPrefix_.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            entries_.push_back(fileNamed(rest, object));
        } else if (slash > 0) {
            std::int64_t& folderDate = dated_[rest.substr(0, slash)];
            folderDate = std::max(folderDate, date);
        }
    }
    const bool whole = !page.truncated;
    if (whole) {
        for (const auto& [name, date] : dated_) entries_.push_back(folderNamed(name, date));
        for (const Entry& entry : entries_) listed_[entry.name] = true;
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        keepMatching(0);
        more_ = false;
        addOpenUploads(true);
    } else {
        // Listed again folded, from the start: this page only dated.
        entries_.clear();
    }
    if (pattern_.empty()) {
        // The folder's own entry and its parent's, dated by the newest blob
        // the page holds.
        std::vector<Entry> own{folderNamed(".", newest_)};
        own[0].root = root_;
        if (!root_) own.push_back(folderNamed("..", newest_));
        entries_.insert(entries_.begin(), own.begin(), own.end());
    }
    return true;
}

bool BlobListing::readPage()
{
    if (first_) return readFirstPage();
    entries_.clear();
    at_ = 0;
    const BlobClient::Answer answer = client_.list(keyPrefix_, true, walk_.token(), pageKeys_);
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) {
        more_ = false;
        return false;
    }
    for (const std::string& prefix : page.prefixes) {
        if (prefix.size() <= keyPrefix_.size() + 1) continue;
        const std::string name = prefix.substr(keyPrefix_.size(), prefix.size() - keyPrefix_.size() - 1);
        const auto dated = dated_.find(name);
        entries_.push_back(folderNamed(name, dated != dated_.end() ? dated->second : newest_));
    }
    for (const objectstore::S3Answers::Object& object : page.objects) {
        // The folder's own marker is not an entry of it.
        if (object.key.size() <= keyPrefix_.size()) continue;
        const std::string name = object.key.substr(keyPrefix_.size());
        // A marker "name/" of a folder below with nothing else in it.
        if (!name.empty() && name.back() == '/') continue;
        entries_.push_back(fileNamed(name, object));
    }
    for (const Entry& entry : entries_) listed_[entry.name] = true;
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    keepMatching(0);
    // A store that never stops ends the listing where it is.
    more_ = walk_.another(page);
    addOpenUploads(!more_);
    return true;
}

bool BlobListing::next(Entry& entry)
{
    while (at_ >= entries_.size()) {
        if (!more_ || !readPage()) return false;
    }
    entry = entries_[at_++];
    return true;
}

}  // namespace orva3::azureblob
