#include "orva3/azureblob/BlobFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>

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
      modified_(modifiedTicks), position_(offset), window_(std::max<std::int64_t>(window, 1))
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
    // A read is answered whole, across windows: a client given less than
    // it asked may ask for less from then on.
    int done = 0;
    while (done < length && offset + done < size_) {
        const int count = readSome(offset + done, buffer + done, length - done);
        if (count < 0) return done > 0 ? done : -1;
        if (count == 0) break;
        done += count;
    }
    return done;
}

int BlobReader::readSome(std::int64_t at, char* buffer, int length)
{
    if (at < windowStart_ || at >= windowStart_ + static_cast<std::int64_t>(bytes_.size())) {
        // One ranged GET serves many reads: the window from here on.
        const std::int64_t want = std::min(std::max<std::int64_t>(window_, length), size_ - at);
        BlobClient::Answer answer = client_.getRange(key_, at, want, etag_);
        if (!answer.ok()) {
            fault_ = faultOf(answer);
            error_ = static_cast<std::uint32_t>(answer.status);
            return -1;
        }
        bytes_ = std::move(answer.body);
        windowStart_ = at;
        // The blob changed meanwhile: shorter than it was.
        if (bytes_.empty()) return 0;
    }
    const std::size_t from = static_cast<std::size_t>(at - windowStart_);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, count);
    return static_cast<int>(count);
}

// --- writing ---------------------------------------------------------------

BlobWriter::BlobWriter(const BlobEndpoint& endpoint, std::string key, std::int64_t blockBytes)
    : client_(endpoint), key_(std::move(key)), location_(client_.location(key_)), blockBytes_(blockBytes),
      upload_(BlobClient::newUpload())
{
}

bool BlobWriter::failed(const BlobClient::Answer& answer)
{
    fault_ = faultOf(answer);
    error_ = static_cast<std::uint32_t>(answer.status);
    return false;
}

bool BlobWriter::sendBlock()
{
    const std::string id = BlobClient::blockId(upload_, static_cast<int>(blocks_.size()) + 1);
    const BlobClient::Answer sent = client_.putBlock(key_, id, pending_);
    if (!sent.ok()) return failed(sent);
    blocks_.push_back(id);
    pending_.clear();
    return true;
}

int BlobWriter::write(const char* bytes, int length)
{
    if (finished_ || fault_ != Fault::NONE) {
        if (fault_ == Fault::NONE) fault_ = Fault::FAILED;
        return -1;
    }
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
    if (blocks_.empty()) {
        const BlobClient::Answer put = client_.put(key_, pending_);
        if (!put.ok()) return failed(put);
    } else {
        if (!pending_.empty() && !sendBlock()) return false;
        const BlobClient::Answer done = client_.putBlockList(key_, blocks_);
        if (!done.ok()) return failed(done);
    }
    pending_.clear();
    finished_ = true;
    return true;
}

// --- listing ---------------------------------------------------------------

BlobListing::BlobListing(const BlobEndpoint& endpoint, std::string keyPrefix, bool root, std::string pattern,
                         int pageKeys)
    : client_(endpoint), keyPrefix_(std::move(keyPrefix)), pattern_(std::move(pattern)), pageKeys_(pageKeys)
{
    if (!pattern_.empty()) return;
    Entry self;
    self.name = ".";
    self.folder = true;
    self.allowed = Entry::MAY_READ | Entry::MAY_WRITE | Entry::MAY_ENTER;
    self.holderAllowed = self.allowed;
    self.root = root;
    entries_.push_back(self);
    if (!root) {
        self.name = "..";
        self.root = false;
        entries_.push_back(self);
    }
}

bool BlobListing::readPage()
{
    entries_.clear();
    at_ = 0;
    const BlobClient::Answer answer = client_.list(keyPrefix_, true, walk_.token(), pageKeys_);
    objectstore::S3Answers::ListPage page;
    if (!answer.ok() || !BlobAnswers::readListPage(answer.body, page)) {
        more_ = false;
        return false;
    }
    const int allowed = Entry::MAY_READ | Entry::MAY_WRITE | Entry::MAY_ENTER;
    for (const std::string& prefix : page.prefixes) {
        if (prefix.size() <= keyPrefix_.size() + 1) continue;
        Entry entry;
        entry.name = prefix.substr(keyPrefix_.size(), prefix.size() - keyPrefix_.size() - 1);
        entry.folder = true;
        entry.allowed = allowed;
        entry.holderAllowed = allowed;
        entry.mode = 0755;
        entry.modified = ticksOf(0);
        entries_.push_back(std::move(entry));
    }
    for (const objectstore::S3Answers::Object& object : page.objects) {
        // The folder's own marker is not an entry of it.
        if (object.key.size() <= keyPrefix_.size()) continue;
        Entry entry;
        entry.name = object.key.substr(keyPrefix_.size());
        if (!entry.name.empty() && entry.name.back() == '/') continue;
        entry.size = object.size;
        entry.modified = ticksOf(object.modified);
        entry.entityTag = entityTagOf(object.etag);
        entry.allowed = Entry::MAY_READ | Entry::MAY_WRITE;
        entry.holderAllowed = allowed;
        entry.mode = 0644;
        entries_.push_back(std::move(entry));
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (!pattern_.empty()) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const Entry& e) { return fnmatch(pattern_.c_str(), e.name.c_str(), 0) != 0; }),
                       entries_.end());
    }
    // A store that never stops ends the listing where it is.
    more_ = walk_.another(page);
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
