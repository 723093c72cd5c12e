#pragma once
// The open files and listings of a BlobStorage (see BlobStorage.h): a
// reader by ranged GETs of a window at a time, a writer that makes its
// blob only when it is finished, and a listing that reads one page of
// names at a time.
//
// The writer sends a small file as one Put Blob at its end; a larger one
// goes as blocks of BLOCK_BYTES while it is written (Put Block), named by
// the block list (Put Block List) only when it is finished. Blocks never
// named are no blob: a writer that goes unfinished leaves nothing anyone
// sees, and the store drops its blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "orva3/azureblob/BlobClient.h"
#include "orva3/objectstore/ListingWalk.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/storage/Listing.h"

namespace orva3::azureblob {

class BlobReader : public storage::FileReader {
public:
    // etag: the version opened, as Get Blob Properties gave it; every GET
    // is of that version alone, so that a blob replaced while it is read
    // fails the read rather than joining the new version's bytes to the
    // old's.
    BlobReader(const BlobEndpoint& endpoint, std::string key, std::int64_t size, std::int64_t modifiedTicks,
               std::int64_t offset, std::int64_t window, std::string etag);
    std::int64_t size() override { return size_; }
    std::int64_t modified() override { return modified_; }
    int read(char* buffer, int length) override;
    int readAt(std::int64_t offset, char* buffer, int length) override;
    bool canTransmit() const override { return false; }
    int transmit(int, int) override { return -1; }
    storage::Fault fault() const override { return fault_; }
    std::uint32_t error() const override { return error_; }
    const std::string& location() const override { return location_; }

private:
    // Up to length bytes from at: the count, 0 past the blob's end, -1 when
    // the store refused (fault_ says why).
    int readSome(std::int64_t at, char* buffer, int length);

    BlobClient client_;
    std::string key_;
    std::string etag_;
    std::string location_;
    std::int64_t size_;
    std::int64_t modified_;
    std::int64_t position_;
    std::int64_t window_;
    std::string bytes_;
    std::int64_t windowStart_ = 0;
    storage::Fault fault_ = storage::Fault::NONE;
    std::uint32_t error_ = 0;
};

class BlobWriter : public storage::FileWriter {
public:
    BlobWriter(const BlobEndpoint& endpoint, std::string key, std::int64_t blockBytes);
    int write(const char* bytes, int length) override;
    int writeAt(std::int64_t offset, const char* bytes, int length) override;
    std::int64_t size() override { return written_; }
    bool resize(std::int64_t size) override;
    bool sync() override { return true; }
    bool finish() override;
    storage::Fault fault() const override { return fault_; }
    std::uint32_t error() const override { return error_; }
    const std::string& location() const override { return location_; }

private:
    bool sendBlock();
    bool failed(const BlobClient::Answer& answer);

    BlobClient client_;
    std::string key_;
    std::string location_;
    std::int64_t blockBytes_;
    std::string upload_;
    std::string pending_;
    std::vector<std::string> blocks_;
    std::int64_t written_ = 0;
    bool finished_ = false;
    storage::Fault fault_ = storage::Fault::NONE;
    std::uint32_t error_ = 0;
};

class BlobListing : public storage::Listing {
public:
    // The names below keyPrefix (a folder's key), "." and ".." first unless
    // it is the root; only those whose name matches pattern when one is given.
    BlobListing(const BlobEndpoint& endpoint, std::string keyPrefix, bool root, std::string pattern, int pageKeys);
    bool next(storage::Entry& entry) override;

private:
    bool readPage();

    BlobClient client_;
    std::string keyPrefix_;
    std::string pattern_;
    int pageKeys_;
    std::vector<storage::Entry> entries_;
    std::size_t at_ = 0;
    objectstore::ListingWalk walk_;
    bool more_ = true;
};

}  // namespace orva3::azureblob
