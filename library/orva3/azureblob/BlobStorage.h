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
// It cannot append, resume an upload, write at an offset, rename in one
// step, set times or modes, or tell its room (capabilities()).
//
// Threads: as Storage.h; each open file has its own connection.
#include <cstdint>
#include <memory>
#include <string>

#include "orva3/azureblob/BlobClient.h"
#include "orva3/objectstore/ObjectStorage.h"
#include "orva3/storage/Storage.h"

namespace orva3::azureblob {

class BlobStorage : public storage::Storage {
public:
    // A file smaller goes as one Put Blob; a larger one in blocks of this size.
    static constexpr std::int64_t BLOCK_BYTES = 8 * 1024 * 1024;
    // What one ranged GET asks for.
    static constexpr std::int64_t READ_BYTES = 8 * 1024 * 1024;
    // What one listing page asks for (List Blobs' most).
    static constexpr int PAGE_KEYS = 5000;
    // A folder's rename bounds, as an S3 store's (copyWholeBytes unused:
    // Copy Blob copies a blob of any size).
    using Limits = objectstore::ObjectStorage::Limits;

    // The store, and the account's prefix (normalised: ObjectKeys::normalPrefix).
    BlobStorage(BlobEndpoint endpoint, std::string prefix, Limits limits);
    ~BlobStorage() override;

    // The store answers for the prefix (a listing of one name): false when
    // it cannot be reached or refuses, with its words in reason.
    bool reachable(std::string& reason);
    // Why the last refused folder rename was refused ("" for none).
    std::string lastRefusal() const override { return refusal_; }

    Capabilities capabilities() const override;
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
    enum class Kind { NOTHING, FILE, FOLDER, AWAY };
    Kind kindOf(const std::string& relative, bool folderOnly, BlobClient::Answer* facts = nullptr);
    bool folderThere(const std::string& relative, bool& away);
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
};

}  // namespace orva3::azureblob
