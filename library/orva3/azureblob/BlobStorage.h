#pragma once
// An account's files in an Azure Blob Storage container: a Storage (see
// Storage.h) over the blobs below the account's prefix in one container,
// as ObjectStorage is over an S3 bucket's keys, with the same keys, folders
// and refusals, so that a client meets the same storage in either.
//
// Confinement is the key prefix: every path a client gives becomes a blob
// name only through ObjectKeys, which keeps it beneath the prefix. A folder
// is a name prefix ("a/b/"), made by MKD as an empty marker blob of that
// name. A file is a block blob: read by ranged GETs (a download resumes
// from any offset), written whole, as one Put Blob when small, else as
// blocks named by a block list when its writer is finished (BlobFiles.h):
// a writer that goes without finishing leaves no blob. Listings are read a
// page at a time, their markers bounded as an S3 listing's tokens
// (ListingWalk). A rename is a Copy Blob then a delete; a folder's, of
// every blob below it, is refused (DENIED, the reason in lastRefusal) above
// the blobs or bytes the store's settings allow.
//
// A file being written is there for its writer's session from its open on
// (listed and stat'ed with what was written so far), though others see it
// only once it is made. A folder's date is its newest entry's.
//
// Each request to the store costs a round trip, so within one client
// request (endRequest ends it) what the store told of a name, a folder or
// a blob the storage made answers the rest of that request, and any change
// the storage makes drops it (NameFacts.h, as the S3 storage's). A name is
// asked after by one listing of the names it begins, which tells whether
// a blob or a folder of that name is there, and the blob's size, date and
// version (List Blobs carries the time a client set): a small file's
// upload is that listing (with, below the top, the one of its folder asked
// at the same time) and one Put Blob, its download one GET.
//
// It cannot append, resume an upload, write at an offset, rename in one
// step, set modes or a folder's time, or tell its room (capabilities()).
//
// Threads: as Storage.h; each open file has its own connection (taken
// from those the store's clients left, BlobClient.h), and a writer up to
// BlobWriter::BLOCKS_IN_FLIGHT more for the blocks it sends.
#include <cstdint>
#include <memory>
#include <string>

#include "orva3/azureblob/BlobClient.h"
#include "orva3/azureblob/BlobFiles.h"
#include "orva3/objectstore/NameFacts.h"
#include "orva3/objectstore/ObjectStorage.h"
#include "orva3/storage/Storage.h"

namespace orva3::azureblob {

class BlobStorage : public storage::Storage {
public:
    // A file smaller goes as one Put Blob; a larger one in blocks of this size.
    static constexpr std::int64_t BLOCK_BYTES = 8 * 1024 * 1024;
    // What one ranged GET asks for.
    static constexpr std::int64_t READ_BYTES = 8 * 1024 * 1024;
    // What the GET that opens a file to read asks for: a small file whole,
    // a large one's first bytes while the rest streams behind.
    static constexpr std::int64_t FIRST_READ_BYTES = 256 * 1024;
    // What one listing page asks for (List Blobs' most).
    static constexpr int PAGE_KEYS = 5000;
    // A folder's rename bounds, as an S3 store's (copyWholeBytes unused:
    // Copy Blob copies a blob of any size).
    using Limits = objectstore::ObjectStorage::Limits;

    // The store, and the account's prefix (normalised: ObjectKeys::normalPrefix).
    BlobStorage(BlobEndpoint endpoint, std::string prefix, Limits limits);
    ~BlobStorage() override;

    // What a folder's date is asked from: the first page of the blobs below it.
    static constexpr int DATE_KEYS = 1000;
    // What the listing that tells what a name is asks for: the names that
    // begin with it and sort before its folder's ("name.bak") fill at most
    // so many before the page cannot tell of the folder.
    static constexpr int PROBE_KEYS = 1000;

    // The store answers for the prefix (a listing of one name): false when
    // it cannot be reached or refuses, with its words in reason. A store
    // that answered a request of this key within ANSWERED_FRESH_SECONDS,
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
    using Kind = objectstore::NameKind;
    // What a relative text names: a file (its facts), a folder, nothing;
    // AWAY when the store did not answer. newest: a folder's newest blob's
    // date, asked in place of the one name that tells it is there.
    Kind kindOf(const std::string& relative, bool folderOnly, BlobClient::Answer* facts = nullptr,
                std::int64_t* newest = nullptr);
    // What a relative text names, by one listing of the names that begin
    // with its key, folded at "/" (readProbe); its folder's listing asked
    // beside it when not known yet. The kind and the blob's facts kept in
    // known_.
    Kind probe(const std::string& relative);
    bool folderThere(const std::string& relative, bool& away, std::int64_t* newest = nullptr);
    // Whether a folder is there, by its listing's first page (held for
    // that listing in known_); away when the store did not answer.
    bool listedFolder(const std::string& relative, bool& away);
    objectstore::KnownName& knownOf(const std::string& relative);
    // What was learnt dropped: the storage changed something itself.
    void forget();
    struct ForgetAfter {
        BlobStorage& storage;
        ~ForgetAfter()
        {
            ++storage.open_->changes;
            storage.forget();
        }
    };
    bool resolve(const std::string& path, std::string& relative, bool& folder) const;
    bool count(const std::string& keyPrefix, std::int64_t& bytes, std::int64_t& files);
    storage::Fault move(const std::string& from, const std::string& to, bool over);
    storage::Fault moveFolder(const std::string& fromRelative, const std::string& toRelative);

    BlobEndpoint endpoint_;
    std::string prefix_;
    Limits limits_;
    BlobClient client_;
    std::string current_;
    std::string refusal_;
    std::shared_ptr<OpenBlobs> open_ = std::make_shared<OpenBlobs>();
    objectstore::KnownNames known_{prefix_};
};

}  // namespace orva3::azureblob
