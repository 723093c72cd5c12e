#pragma once
// The open files and listings of an ObjectStorage (see ObjectStorage.h):
// a reader over one GET streaming ahead of its reads (ObjectStream), a writer that makes its object only when it is
// finished, and a listing that reads one page of keys at a time.
//
// The writer keeps the client's pipeline moving while the store works: it
// uploads each full part behind the writes that fill the next
// (RequestBehind), holding at most two parts; the part behind is always
// waited for, never dropped mid-way: the upload is aborted only once its
// last part has ended.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orva3/objectstore/ListingWalk.h"
#include "orva3/objectstore/ObjectStream.h"
#include "orva3/objectstore/RequestBehind.h"
#include "orva3/objectstore/S3Answers.h"
#include "orva3/objectstore/S3Client.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/storage/Listing.h"

namespace orva3::objectstore {

class ObjectReader : public storage::FileReader {
public:
    // etag: the version opened, as the store's HEAD gave it; every GET is
    // of that version alone, so that a file replaced while it is read fails
    // the read rather than joining the new version's bytes to the old's
    // ("" reads whatever is there).
    ObjectReader(const S3Endpoint& endpoint, std::string key, std::int64_t size, std::int64_t modifiedTicks,
                 std::int64_t offset, std::int64_t window, std::string etag = std::string());
    std::int64_t size() override { return size_; }
    std::int64_t modified() override { return modified_; }
    int read(char* buffer, int length) override;
    int readAt(std::int64_t offset, char* buffer, int length) override;
    // The bytes from at on that the GET which opened the object brought:
    // read from here before any GET is asked.
    void holdFirst(std::int64_t at, std::string bytes)
    {
        windowStart_ = at;
        bytes_ = std::move(bytes);
    }
    bool canTransmit() const override { return false; }
    int transmit(int, int) override { return -1; }
    storage::Fault fault() const override { return fault_; }
    std::uint32_t error() const override { return error_; }
    const std::string& location() const override { return location_; }

private:
    // Up to length bytes from at: the count, 0 past the object's end as
    // the store has it, -1 when the store refused (fault_ says why).
    int readSome(std::int64_t at, char* buffer, int length);
    // The window from offset on, by a GET now, where no thread could be had
    // for the stream. False when the store refused (fault_ says why).
    bool fetch(std::int64_t offset, int length);

    S3Client client_;
    std::string key_;
    std::string etag_;
    std::string location_;
    std::int64_t size_;
    std::int64_t modified_;
    std::int64_t position_;
    std::int64_t window_;
    // The bytes of the last window's GET, from windowStart_.
    std::string bytes_;
    std::int64_t windowStart_ = 0;
    storage::Fault fault_ = storage::Fault::NONE;
    std::uint32_t error_ = 0;
    // Holds up to window_ bytes ahead of the reads; ends before client_.
    ObjectStream stream_;
};

class ObjectWriter;

// The uploads a storage's session has open, by key: an object is made only
// when its writer finishes, yet the client that writes it asks after it
// meanwhile (sshfs stats a file right after its OPEN, and fails the create
// when it reads as missing). Shared by the storage and its writers; one
// thread (the session's) uses both. Writer: the store's writer (another
// store's storage keeps its own writers the same way).
template <class Writer>
struct OpenWriters {
    std::map<std::string, Writer*> writers;
    // What a writer made during the request being served, by key, as the
    // store answered it (modified -1 where it did not tell): the storage
    // tells the object's size from it rather than asking after the object
    // it has just been told of. stale: a writer made an object, so what
    // the storage learnt before of names may be old.
    struct Made {
        std::int64_t size = 0;
        std::string etag;
        std::int64_t modified = -1;
    };
    std::map<std::string, Made> made;
    bool stale = false;
    // Counted up at every change the storage or its writers make: a
    // listing handed a page asked before (ObjectListing's first) reads it
    // only while the count is what it was when the page was asked.
    std::uint64_t changes = 0;
    Writer* find(const std::string& key) const
    {
        const auto found = writers.find(key);
        return found != writers.end() ? found->second : nullptr;
    }
};
using OpenUploads = OpenWriters<ObjectWriter>;

class ObjectWriter : public storage::FileWriter {
public:
    // open: where the writer is known while it writes (null: nowhere).
    // onlyNew: an exclusive create; a file that fits one part is made only
    // where none of its name is there by then (EXISTS, the file there
    // kept, else). A larger one is completed as it is: the condition is
    // not asked of a multipart upload's completion.
    ObjectWriter(const S3Endpoint& endpoint, std::string key, std::int64_t partBytes,
                 std::shared_ptr<OpenUploads> open = nullptr, bool onlyNew = false);
    // Unfinished: the multipart upload begun is aborted, nothing is made.
    ~ObjectWriter() override;
    int write(const char* bytes, int length) override;
    int writeAt(std::int64_t offset, const char* bytes, int length) override;
    std::int64_t size() override { return written_; }
    bool resize(std::int64_t size) override;
    bool sync() override { return true; }
    bool finish() override;
    storage::Fault fault() const override { return fault_; }
    std::uint32_t error() const override { return error_; }
    const std::string& location() const override { return location_; }
    // The last write the object is made with (Unix seconds), as a client
    // set it while it wrote; until then the time the writing began.
    void keepModified(std::int64_t unixSeconds) { kept_ = unixSeconds; }
    std::int64_t modifiedSeconds() const { return kept_ >= 0 ? kept_ : began_; }
    bool keepsModified() const { return kept_ >= 0; }

private:
    void leave();
    // The filled part handed to the upload behind, once the one before it
    // has ended well (the multipart upload begun with the first).
    bool sendPart();
    // The part behind waited for: its ETag kept, or its refusal the writer's.
    bool settle();
    bool failed(const S3Client::Answer& answer);

    S3Client client_;
    std::string key_;
    std::string location_;
    std::int64_t partBytes_;
    bool onlyNew_;
    // The part filling, and the one uploading behind it.
    std::string pending_;
    std::string sending_;
    std::int64_t written_ = 0;
    std::string uploadId_;
    std::vector<S3Client::Part> parts_;
    bool finished_ = false;
    storage::Fault fault_ = storage::Fault::NONE;
    std::uint32_t error_ = 0;
    std::shared_ptr<OpenUploads> open_;
    std::int64_t began_;
    std::int64_t kept_ = -1;
    RequestBehind behind_;
};

class ObjectListing : public storage::Listing {
public:
    // The names below keyPrefix (a folder's key), "." and ".." first unless
    // it is the root; only those whose name matches pattern when one is
    // given. open: the files the session is writing, listed among them.
    //
    // A folder's date is its newest entry's. The first page is asked of
    // every key below the folder, at any depth (one request, as a folded
    // page is): it dates the folder itself and each folder below whose keys
    // it holds. A folder of more keys goes on folded from where that page
    // ended, and a folder first met there is dated as the listed folder
    // (its newest date of the first page): no request per folder.
    //
    // first: that first page where the storage asked it already within
    // the request (for the folder's date, or to tell the folder is there):
    // read in place of asking again, unless the storage or its writers
    // changed something since (open's changes).
    ObjectListing(const S3Endpoint& endpoint, std::string keyPrefix, bool root, std::string pattern,
                  int pageKeys, std::shared_ptr<OpenUploads> open = nullptr,
                  std::shared_ptr<const S3Answers::ListPage> first = nullptr);
    bool next(storage::Entry& entry) override;

private:
    bool readPage();
    bool readFirstPage();
    void addOpenUploads(bool all);
    void keepMatching(std::size_t from);

    S3Client client_;
    std::string keyPrefix_;
    bool root_;
    std::string pattern_;
    int pageKeys_;
    std::shared_ptr<OpenUploads> open_;
    std::vector<storage::Entry> entries_;
    std::size_t at_ = 0;
    ListingWalk walk_;
    bool first_ = true;
    bool more_ = true;
    // Where the folded pages begin: after the first page's last key.
    std::string startAfter_;
    // The folders and open uploads listed already (a folded page may name
    // again a folder the first page listed).
    std::map<std::string, bool> listed_;
    std::int64_t newest_ = 0;
    std::shared_ptr<const S3Answers::ListPage> held_;
    std::uint64_t heldAt_ = 0;
};

// The last write of an object as a listing or a HEAD tells it: the time a
// client set and the object keeps (kept, -1 for none), else the store's.
std::int64_t modifiedOf(std::int64_t stored, std::int64_t kept);
// An object's Unix seconds as an Entry's file-time ticks.
std::int64_t ticksOf(std::int64_t unixSeconds);
// The entity tag of an object's version (Entry::entityTag) from the ETag
// its store gives it (a HEAD's header, a listing's field): the store's own
// mark of what it holds, which its whole-second times are not. Its quotes
// and anything that could not stand inside an HTTP tag are left out.
std::string entityTagOf(const std::string& etag);
// What a store's failed answer means.
storage::Fault faultOf(const S3Client::Answer& answer);
// Whether a name is UTF-8 as a store's keys are: every sequence whole and
// shortest, no surrogate, nothing past U+10FFFF.
bool validUtf8(const std::string& text);

}  // namespace orva3::objectstore
