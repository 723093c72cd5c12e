#include "orva3/objectstore/ObjectFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace orva3::objectstore {

using storage::Entry;
using storage::Fault;

std::int64_t modifiedOf(std::int64_t stored, std::int64_t kept)
{
    return kept >= 0 ? kept : stored;
}

std::int64_t ticksOf(std::int64_t unixSeconds)
{
    return Entry::UNIX_EPOCH_TICKS + unixSeconds * Entry::TICKS_PER_SECOND;
}

bool validUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        int more = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (at + static_cast<std::size_t>(more) >= text.size()) return false;
        for (int i = 1; i <= more; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::string entityTagOf(const std::string& etag)
{
    std::string tag;
    for (const char c : etag)
        if (c > 0x20 && c < 0x7F && c != '"' && c != '\\') tag += c;
    return tag;
}

Fault faultOf(const S3Client::Answer& answer)
{
    if (!answer.reached) return Fault::FAILED;
    if (answer.status == 404) return Fault::NOT_FOUND;
    if (answer.status == 403) return Fault::DENIED;
    if (answer.status == 507 || answer.status == 413) return Fault::FULL;
    return Fault::FAILED;
}

// --- reading ---------------------------------------------------------------

ObjectReader::ObjectReader(const S3Endpoint& endpoint, std::string key, std::int64_t size, std::int64_t modifiedTicks,
                           std::int64_t offset, std::int64_t window, std::string etag)
    : client_(endpoint), key_(std::move(key)), etag_(std::move(etag)), location_(client_.location(key_)), size_(size),
      modified_(modifiedTicks), position_(offset), window_(window),
      stream_(client_, static_cast<std::size_t>(std::max<std::int64_t>(window, 1)))
{
}

int ObjectReader::read(char* buffer, int length)
{
    const int count = readAt(position_, buffer, length);
    if (count > 0) position_ += count;
    return count;
}

int ObjectReader::readAt(std::int64_t offset, char* buffer, int length)
{
    if (offset < 0) {
        fault_ = Fault::INVALID;
        return -1;
    }
    // A read is answered whole, across the pieces the store sends: a client
    // given less than it asked may ask for less from then on (OpenSSH's
    // sftp does, down to 512 bytes a request).
    int done = 0;
    while (done < length && offset + done < size_) {
        const int count = readSome(offset + done, buffer + done, length - done);
        // What was read already is answered; the failure comes with the next read.
        if (count < 0) return done > 0 ? done : -1;
        // The object changed meanwhile: shorter than it was.
        if (count == 0) break;
        done += count;
    }
    return done;
}

int ObjectReader::readSome(std::int64_t at, char* buffer, int length)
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
    // A GET cut after it gave bytes (a store may close a connection a slow
    // client left waiting) is begun again from where it stopped; one that
    // failed before giving any is the read's failure.
    const bool again = stream_.gave();
    stream_.stop();
    if (again) return readSome(at, buffer, length);
    fault_ = faultOf(stream_.failure());
    error_ = static_cast<std::uint32_t>(stream_.failure().status);
    return -1;
}

bool ObjectReader::fetch(std::int64_t offset, int length)
{
    // One ranged GET serves many reads: the window from the offset on.
    const std::int64_t want = std::min(std::max<std::int64_t>(window_, length), size_ - offset);
    S3Client::Answer answer = client_.getRange(key_, offset, want, etag_);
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

ObjectWriter::ObjectWriter(const S3Endpoint& endpoint, std::string key, std::int64_t partBytes,
                           std::shared_ptr<OpenUploads> open, bool onlyNew)
    : client_(endpoint), key_(std::move(key)), location_(client_.location(key_)), partBytes_(partBytes),
      onlyNew_(onlyNew), open_(std::move(open)), began_(static_cast<std::int64_t>(std::time(nullptr)))
{
    // The newest writer of a key is the one a stat tells of.
    if (open_ != nullptr) open_->writers[key_] = this;
}

void ObjectWriter::leave()
{
    if (open_ == nullptr) return;
    if (open_->find(key_) == this) open_->writers.erase(key_);
    open_.reset();
}

ObjectWriter::~ObjectWriter()
{
    leave();
    // The part behind ends first: an upload aborted under a part still
    // arriving could keep that part.
    if (behind_.running()) behind_.take();
    // A transfer that did not end well leaves neither object nor parts.
    if (!finished_ && !uploadId_.empty()) client_.abortUpload(key_, uploadId_);
}

bool ObjectWriter::failed(const S3Client::Answer& answer)
{
    fault_ = faultOf(answer);
    error_ = static_cast<std::uint32_t>(answer.status);
    return false;
}

bool ObjectWriter::settle()
{
    if (!behind_.running()) return true;
    const S3Client::Answer sent = behind_.take();
    if (!sent.ok() || sent.etag.empty()) return failed(sent);
    parts_.emplace_back(static_cast<int>(parts_.size()) + 1, sent.etag);
    return true;
}

bool ObjectWriter::sendPart()
{
    if (!settle()) return false;
    if (uploadId_.empty()) {
        const S3Client::Answer begun = client_.createUpload(key_, kept_);
        if (!begun.ok() || !S3Answers::readUploadId(begun.body, uploadId_)) return failed(begun);
    }
    // The buffers trade places: the one sent last fills next.
    sending_.swap(pending_);
    pending_.clear();
    const int number = static_cast<int>(parts_.size()) + 1;
    behind_.start([this, number] { return client_.uploadPart(key_, uploadId_, number, sending_); });
    return true;
}

int ObjectWriter::write(const char* bytes, int length)
{
    if (finished_ || fault_ != Fault::NONE) {
        if (fault_ == Fault::NONE) fault_ = Fault::FAILED;
        return -1;
    }
    // A part refused behind the writes fails the next one.
    if (behind_.answered() && !settle()) return -1;
    pending_.append(bytes, static_cast<std::size_t>(length));
    written_ += length;
    if (static_cast<std::int64_t>(pending_.size()) >= partBytes_ && !sendPart()) return -1;
    return length;
}

int ObjectWriter::writeAt(std::int64_t offset, const char* bytes, int length)
{
    // Only in order: the end of what was written.
    if (offset != written_) {
        fault_ = Fault::UNSUPPORTED;
        return -1;
    }
    return write(bytes, length);
}

bool ObjectWriter::resize(std::int64_t size)
{
    if (size == written_) return true;
    fault_ = Fault::UNSUPPORTED;
    return false;
}

bool ObjectWriter::finish()
{
    if (finished_) return true;
    if (fault_ != Fault::NONE) return false;
    if (uploadId_.empty()) {
        const S3Client::Answer put = client_.put(key_, pending_, kept_, onlyNew_);
        if (onlyNew_ && put.reached && put.status == 412) {
            // Another client made the file since the name was found free.
            fault_ = Fault::EXISTS;
            error_ = 412;
            return false;
        }
        if (!put.ok()) return failed(put);
        if (open_ != nullptr) {
            OpenUploads::Made& made = open_->made[key_];
            made.size = written_;
            made.etag = put.etag;
            // A store that tells no Last-Modified of a PUT made the object
            // no later than its answer's Date: a validator from it is
            // never older than the object (a condition on it holds).
            made.modified = kept_ >= 0 ? kept_ : put.modified > 0 ? put.modified : put.date > 0 ? put.date : -1;
        }
    } else {
        if (!pending_.empty() && !sendPart()) return false;
        if (!settle()) return false;
        const S3Client::Answer done = client_.completeUpload(key_, uploadId_, parts_);
        if (!done.ok()) return failed(done);
        // A time set after the upload began (its metadata fixed by then)
        // is kept by setting it on the object made.
        if (kept_ >= 0) {
            const S3Client::Answer kept = client_.setModified(key_, kept_);
            if (!kept.ok()) return failed(kept);
        }
    }
    pending_.clear();
    finished_ = true;
    if (open_ != nullptr) {
        open_->stale = true;
        ++open_->changes;
        if (!uploadId_.empty()) open_->made.erase(key_);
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

Entry fileNamed(const std::string& name, const S3Answers::Object& object)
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

Entry uploadNamed(const std::string& name, ObjectWriter& writer)
{
    Entry entry;
    entry.name = name;
    entry.size = writer.size();
    entry.modified = ticksOf(writer.modifiedSeconds());
    entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE;
    entry.holderAllowed = FOLDER_ALLOWED;
    entry.mode = 0644;
    return entry;
}

}  // namespace

ObjectListing::ObjectListing(const S3Endpoint& endpoint, std::string keyPrefix, bool root, std::string pattern,
                             int pageKeys, std::shared_ptr<OpenUploads> open,
                             std::shared_ptr<const S3Answers::ListPage> first)
    : client_(endpoint), keyPrefix_(std::move(keyPrefix)), root_(root), pattern_(std::move(pattern)),
      pageKeys_(pageKeys), open_(std::move(open)), held_(std::move(first)),
      heldAt_(open_ != nullptr ? open_->changes : 0)
{
}

void ObjectListing::keepMatching(std::size_t from)
{
    if (pattern_.empty()) return;
    entries_.erase(std::remove_if(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end(),
                                  [&](const Entry& e) { return fnmatch(pattern_.c_str(), e.name.c_str(), 0) != 0; }),
                   entries_.end());
}

void ObjectListing::addOpenUploads(bool all)
{
    // The files the session is writing in this folder: each in place of
    // the object of its name (what the client wrote so far is the file
    // now), and, at the listing's end, those the store has none of yet.
    if (open_ == nullptr) return;
    for (Entry& entry : entries_) {
        if (entry.folder) continue;
        if (ObjectWriter* writer = open_->find(keyPrefix_ + entry.name)) {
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

bool ObjectListing::readFirstPage()
{
    first_ = false;
    entries_.clear();
    at_ = 0;
    // The page the storage asked already, where nothing changed since.
    const std::shared_ptr<const S3Answers::ListPage> held = std::move(held_);
    const bool reuse = held != nullptr && (open_ == nullptr || open_->changes == heldAt_);
    S3Answers::ListPage asked;
    if (!reuse) {
        const S3Client::Answer answer = client_.list(keyPrefix_, false, "", pageKeys_);
        if (!answer.ok() || !S3Answers::readListPage(answer.body, asked)) {
            more_ = false;
            return false;
        }
    }
    const S3Answers::ListPage& page = reuse ? *held : asked;
    // Every key below, at any depth: files of the folder, and the folders
    // below with their newest key's date (a marker's too: a folder made
    // and left empty is dated by its making).
    std::map<std::string, std::int64_t> folders;
    for (const S3Answers::Object& object : page.objects) {
        newest_ = std::max(newest_, object.modified);
        if (object.key.size() <= keyPrefix_.size()) continue;
        const std::string rest = object.key.substr(keyPrefix_.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            entries_.push_back(fileNamed(rest, object));
        } else if (slash > 0) {
            std::int64_t& date = folders[rest.substr(0, slash)];
            date = std::max(date, object.modified);
        }
    }
    for (const auto& [name, date] : folders) {
        entries_.push_back(folderNamed(name, date));
        listed_[name] = true;
    }
    for (const Entry& entry : entries_) listed_[entry.name] = true;
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    keepMatching(0);
    if (page.truncated && !page.objects.empty()) {
        startAfter_ = page.objects.back().key;
    } else {
        more_ = false;
    }
    addOpenUploads(!more_);
    if (pattern_.empty()) {
        // The folder's own entry and its parent's, dated by the newest key
        // the page holds.
        std::vector<Entry> own{folderNamed(".", newest_)};
        own[0].root = root_;
        if (!root_) own.push_back(folderNamed("..", newest_));
        entries_.insert(entries_.begin(), own.begin(), own.end());
    }
    return true;
}

bool ObjectListing::readPage()
{
    if (first_) return readFirstPage();
    entries_.clear();
    at_ = 0;
    const S3Client::Answer answer =
        client_.list(keyPrefix_, true, walk_.token(), pageKeys_, walk_.token().empty() ? startAfter_ : std::string());
    S3Answers::ListPage page;
    if (!answer.ok() || !S3Answers::readListPage(answer.body, page)) {
        more_ = false;
        return false;
    }
    for (const std::string& prefix : page.prefixes) {
        if (prefix.size() <= keyPrefix_.size() + 1) continue;
        const std::string name = prefix.substr(keyPrefix_.size(), prefix.size() - keyPrefix_.size() - 1);
        // Begun on the first page, which dated it.
        if (listed_.count(name) != 0) continue;
        entries_.push_back(folderNamed(name, newest_));
    }
    for (const S3Answers::Object& object : page.objects) {
        // The folder's own marker is not an entry of it.
        if (object.key.size() <= keyPrefix_.size()) continue;
        const std::string name = object.key.substr(keyPrefix_.size());
        // A marker "name/" of a folder below with nothing else in it.
        if (!name.empty() && name.back() == '/') continue;
        entries_.push_back(fileNamed(name, object));
    }
    // The listing's order: each page's names in byte order, folders among files.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    keepMatching(0);
    // A store that never stops ends the listing where it is.
    more_ = walk_.another(page);
    addOpenUploads(!more_);
    return true;
}

bool ObjectListing::next(Entry& entry)
{
    while (at_ >= entries_.size()) {
        if (!more_ || !readPage()) return false;
    }
    entry = entries_[at_++];
    return true;
}

}  // namespace orva3::objectstore
