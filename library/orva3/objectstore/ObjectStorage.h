#pragma once
// An account's files in an S3-compatible object store: a Storage (see
// Storage.h) over the keys below the account's prefix in one bucket.
//
// Confinement is the key prefix: every path a client gives becomes a key
// only through ObjectKeys, which keeps it beneath the prefix. A folder is a
// key prefix ("a/b/"), made by MKD as a marker object of that name, there
// while its marker or anything below it is. A file is an object: read by
// ranged GETs (a download resumes from any offset), written whole, as one
// PUT when small, else as a multipart upload of parts of PART_BYTES, and
// made only when its writer is finished (FileWriter::finish, the client's
// transfer ended well): a writer that goes without it aborts its upload
// and leaves no object and no part. Listings are read a page at a time and
// never held whole. A rename is a copy then a delete (a large object's copy
// a multipart upload of ranges of it, copied by the store where libcurl
// signs that request right); a folder's, of every
// object below it, is refused (DENIED, the reason in lastRefusal) above the
// objects or bytes the store's settings allow.
//
// A file being written is there for its writer's session from its open on
// (listed and stat'ed with what was written so far), though others see it
// only once it is made. A time a client sets is kept in the object's
// metadata (S3Client::MODIFIED_HEADER), given with the upload when set
// while it is written, else by a copy of the object onto itself; a stat
// and a download tell it, a listing the store's own time (a listing holds
// no metadata). A folder's date is its newest entry's (ObjectListing).
//
// Each request to the store costs a round trip, so within one client
// request (endRequest ends it) what the store told of a name, a folder or
// an upload the storage made answers the rest of that request, and any
// change the storage makes drops it: a small file's upload is the listing
// that tells no folder of its name is there (with, below the top, the one
// of its folder asked at the same time) and one PUT, its download one GET,
// which opens the file and tells its size, date and version; a folder's
// listing after its stat (the page that dated it), or of a folder named for
// listing (the page that tells it is there), asks its first page once.
//
// It cannot append, resume an upload, write at an offset, rename in one
// step, set modes or a folder's time, or tell its room (capabilities()).
//
// Threads: as Storage.h; each open file has its own connection, and a
// writer a thread of its own for the part it uploads behind the writes
// (ObjectFiles.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "orva3/objectstore/NameFacts.h"
#include "orva3/objectstore/ObjectFiles.h"
#include "orva3/objectstore/S3Client.h"
#include "orva3/storage/Storage.h"

namespace orva3::objectstore {

class ObjectStorage : public storage::Storage {
public:
    // The size of a multipart upload's parts; a file smaller goes as one PUT.
    static constexpr std::int64_t PART_BYTES = 8 * 1024 * 1024;
    // What one ranged GET asks for.
    static constexpr std::int64_t READ_BYTES = 8 * 1024 * 1024;
    // What the GET that opens a file to read asks for: a small file whole,
    // a large one's first bytes while the rest streams behind.
    static constexpr std::int64_t FIRST_READ_BYTES = 256 * 1024;
    // What one listing page asks for.
    static constexpr int PAGE_KEYS = 1000;

    struct Limits {
        // A folder's rename moves at most so many objects and bytes (0: none).
        std::int64_t renameObjects = 10000;
        std::int64_t renameBytes = 10LL * 1024 * 1024 * 1024;
        // An object larger is copied as a multipart upload of ranges of it
        // (S3 copies at most 5 GiB in one request).
        std::int64_t copyWholeBytes = 5LL * 1024 * 1024 * 1024;
    };
    // A part copied from a large object: at least S3's smallest part, and
    // no larger than a request a gateway finishes in its time-outs.
    static constexpr std::int64_t COPY_PART_LEAST = 5 * 1024 * 1024;
    static constexpr std::int64_t COPY_PART_MOST = 512 * 1024 * 1024;
    // The parts a multipart upload may have.
    static constexpr std::int64_t MOST_PARTS = 10000;
    // The size of each part of a copy in parts of an object of size bytes
    // (the last may be smaller).
    static std::int64_t copyPartBytes(std::int64_t size, std::int64_t copyWholeBytes);

    // The store, and the account's prefix (normalised: ObjectKeys::normalPrefix).
    ObjectStorage(S3Endpoint endpoint, std::string prefix, Limits limits);
    ~ObjectStorage() override;

    // The store answers for the prefix (a listing of one key): false when it
    // cannot be reached or refuses, with its words in reason. A store that
    // answered a request of these credentials within ANSWERED_FRESH_SECONDS,
    // with none failing to reach it since, is taken as there unasked.
    static constexpr int ANSWERED_FRESH_SECONDS = 10;
    bool reachable(std::string& reason);
    // Why the last refused folder rename was refused ("" for none).
    std::string lastRefusal() const override { return refusal_; }

    Capabilities capabilities() const override;
    void endRequest() override;
    bool changeFolder(const std::string& path) override;
    std::string currentFolder() override;
    std::string placeOf(const std::string& path) override;
    std::string location(const std::string& path) override;
    std::string diskPath(const std::string& location) override;
    NameProblem checkNewName(const std::string& path) const override;
    bool stat(const std::string& path, storage::Entry& entry, Facts facts, storage::Fault& fault) override;
    std::int64_t entrySize(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    std::unique_ptr<storage::FileReader> openRead(const std::string& path, std::int64_t offset,
                                                  storage::Fault& fault) override;
    using Storage::openWrite;
    std::unique_ptr<storage::FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                   storage::Fault& fault, unsigned int newMode) override;
    std::unique_ptr<storage::Listing> list(const std::string& path, Facts facts, Listed& listed) override;
    using Storage::makeFolder;
    storage::Fault makeFolder(const std::string& path, unsigned int mode) override;
    storage::Fault removeFolder(const std::string& path) override;
    storage::Fault remove(const std::string& path) override;
    storage::Fault rename(const std::string& from, const std::string& to) override;
    storage::Fault renameOver(const std::string& from, const std::string& to) override;
    storage::Fault setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode) override;
    bool space(Space& space) override;
    bool measure(std::int64_t& bytes, std::int64_t& files) override;
    bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files) override;
    storage::FolderKey rootKey() override;
    std::vector<storage::FolderKey> holdingFolders(const std::string& path) override;

private:
    using Kind = NameKind;
    // What a relative text names: a file (its facts), a folder, nothing; AWAY
    // when the store did not answer.
    // newest: a folder's newest key's date (of the first page of keys below
    // it, asked in place of the one key that tells it is there).
    // needTime: facts must hold the object's date as a HEAD tells it (its
    // kept time); without it, a name asked after for its kind or size is
    // asked by one listing of the names it begins (probe).
    Kind kindOf(const std::string& relative, bool folderOnly, S3Client::Answer* facts = nullptr,
                std::int64_t* newest = nullptr, bool needTime = true);
    // What a relative text names, by one listing of the keys that begin
    // with its key, folded at "/": its object and its folder's prefix are
    // among them. False when that page cannot tell (it was cut before the
    // folder's place).
    bool probe(const std::string& relative, Kind& kind, S3Client::Answer& facts);

    // What the store told of a relative text during the request being
    // served (see endRequest; NameFacts.h).
    KnownName& knownOf(const std::string& relative);
    // What was learnt dropped: the storage changed something itself.
    void forget();
    // Drops what was learnt when the scope ends (a call that writes).
    struct ForgetAfter {
        ObjectStorage& storage;
        ~ForgetAfter()
        {
            ++storage.open_->changes;
            storage.forget();
        }
    };
    bool folderThere(const std::string& relative, bool& away, std::int64_t* newest = nullptr);
    // The relative text of a client path; false for one that leads out.
    bool resolve(const std::string& path, std::string& relative, bool& folder) const;
    // Every object below a key prefix, counted; false when the store did not
    // answer.
    bool count(const std::string& keyPrefix, std::int64_t& bytes, std::int64_t& files);
    storage::Fault move(const std::string& from, const std::string& to, bool over);
    storage::Fault moveFolder(const std::string& fromRelative, const std::string& toRelative);
    // One object onto another key: whole, or in parts when it is larger
    // than the limits allow one copy.
    S3Client::Answer copyObject(const std::string& fromKey, const std::string& toKey, std::int64_t size);
    S3Client::Answer copyInParts(const std::string& fromKey, const std::string& toKey, std::int64_t size);
    // A multipart upload of the source's ranges, copied by the store
    // (UploadPartCopy) or read and written here.
    S3Client::Answer copyRanges(const std::string& fromKey, const std::string& toKey, std::int64_t size,
                                bool inStore);

    S3Endpoint endpoint_;
    std::string prefix_;
    Limits limits_;
    S3Client client_;
    std::string current_;
    std::string refusal_;
    std::shared_ptr<OpenUploads> open_ = std::make_shared<OpenUploads>();
    KnownNames known_{prefix_};
};

}  // namespace orva3::objectstore
