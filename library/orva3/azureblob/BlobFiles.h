#pragma once
// The open files and listings of a BlobStorage (see BlobStorage.h): a
// reader over one GET streaming ahead of its reads (ObjectStream, as the
// S3 storage's), a writer that makes its blob only when it is finished,
// and a listing that reads one page of names at a time.
//
// The writer sends a small file as one Put Blob at its end; a larger one
// goes as blocks of BLOCK_BYTES while it is written (Put Block), up to
// BLOCKS_IN_FLIGHT at once, each on a thread and a connection of its own
// (RequestBehind), named by the block list (Put Block List) only when it
// is finished and every block has ended well. Blocks never named are no
// blob: a writer that goes unfinished leaves nothing anyone sees, and the
// store drops its blocks. Every block sent is waited for, never dropped
// mid-way.
//
// A blob being written is its writer's session's from its open on (see
// OpenBlobs): stat'ed and listed with what was written so far.
#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orva3/azureblob/BlobClient.h"
#include "orva3/objectstore/ListingWalk.h"
#include "orva3/objectstore/ObjectFiles.h"
#include "orva3/objectstore/ObjectStream.h"
#include "orva3/objectstore/RequestBehind.h"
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
    // The bytes from at on that the GET which opened the blob brought:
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
    // Up to length bytes from at: the count, 0 past the blob's end, -1 when
    // the store refused (fault_ says why).
    int readSome(std::int64_t at, char* buffer, int length);

    // The window from offset on, by a GET now, where no thread could be had
    // for the stream. False when the store refused (fault_ says why).
    bool fetch(std::int64_t offset, int length);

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
    // Holds up to window_ bytes ahead of the reads; ends before client_.
    objectstore::ObjectStream stream_;
};

class BlobWriter;
// The uploads a storage's session has open, by key (the S3 storage's kind).
using OpenBlobs = objectstore::OpenWriters<BlobWriter>;

class BlobWriter : public storage::FileWriter {
public:
    // Blocks sent at once, each holding a block's bytes until it ends.
    static constexpr int BLOCKS_IN_FLIGHT = 4;

    // open: where the writer is known while it writes (null: nowhere).
    // onlyNew: an exclusive create, made only where no blob of its name is
    // there by then (EXISTS, the blob there kept, else).
    BlobWriter(const BlobEndpoint& endpoint, std::string key, std::int64_t blockBytes,
               std::shared_ptr<OpenBlobs> open = nullptr, bool onlyNew = false);
    // Waits for the blocks still being sent; unfinished, names none of them.
    ~BlobWriter() override;
    int write(const char* bytes, int length) override;
    int writeAt(std::int64_t offset, const char* bytes, int length) override;
    std::int64_t size() override { return written_; }
    bool resize(std::int64_t size) override;
    bool sync() override { return true; }
    bool finish() override;
    storage::Fault fault() const override { return fault_; }
    std::uint32_t error() const override { return error_; }
    const std::string& location() const override { return location_; }
    // The last write the blob is made with (Unix seconds), as a client set
    // it while it wrote; until then the time the writing began.
    void keepModified(std::int64_t unixSeconds) { kept_ = unixSeconds; }
    std::int64_t modifiedSeconds() const { return kept_ >= 0 ? kept_ : began_; }

private:
    // One block on its way: its bytes, its client, its request.
    struct Sending {
        std::unique_ptr<BlobClient> client;
        std::string bytes;
        objectstore::RequestBehind request;
    };
    // The filled block handed to a free sender (the oldest waited for
    // when none is free).
    bool sendBlock();
    // The block a sender carries waited for: its refusal the writer's.
    bool settle(Sending& sending);
    bool settleAll();
    bool failed(const BlobClient::Answer& answer);
    // The request making the blob refused: as failed, an exclusive create
    // refused because a blob is there told as EXISTS.
    bool failedToMake(const BlobClient::Answer& answer);
    void leave();

    BlobEndpoint endpoint_;
    BlobClient client_;
    std::string key_;
    std::string location_;
    std::int64_t blockBytes_;
    bool onlyNew_;
    std::string upload_;
    std::string pending_;
    std::vector<std::string> blocks_;
    std::array<Sending, BLOCKS_IN_FLIGHT> senders_;
    // The sender the next block goes to; they are used in turn, so it
    // holds the oldest block still on its way.
    std::size_t next_ = 0;
    std::int64_t written_ = 0;
    bool finished_ = false;
    storage::Fault fault_ = storage::Fault::NONE;
    std::uint32_t error_ = 0;
    std::shared_ptr<OpenBlobs> open_;
    std::int64_t began_;
    std::int64_t kept_ = -1;
};

class BlobListing : public storage::Listing {
public:
    // The names below keyPrefix (a folder's key), "." and ".." first unless
    // it is the root; only those whose name matches pattern when one is
    // given. open: the files the session is writing, listed among them.
    //
    // A folder's date is its newest entry's. The first page is asked of
    // every blob below the folder, at any depth: when it holds them all it
    // is the whole listing, dating the folder and each folder below. A
    // folder of more is listed again folded from its start (List Blobs has
    // no "start after"), a folder below dated by the first page's blobs of
    // it, else as the listed folder: no request per folder.
    //
    // first: that first page where the storage asked it already within
    // the request (for the folder's date, or to tell the folder is there):
    // read in place of asking again, unless the storage or its writers
    // changed something since (open's changes).
    BlobListing(const BlobEndpoint& endpoint, std::string keyPrefix, bool root, std::string pattern, int pageKeys,
                std::shared_ptr<OpenBlobs> open = nullptr,
                std::shared_ptr<const objectstore::S3Answers::ListPage> first = nullptr);
    bool next(storage::Entry& entry) override;

private:
    bool readPage();
    bool readFirstPage();
    void addOpenUploads(bool all);
    void keepMatching(std::size_t from);

    BlobClient client_;
    std::string keyPrefix_;
    bool root_;
    std::string pattern_;
    int pageKeys_;
    std::shared_ptr<OpenBlobs> open_;
    std::vector<storage::Entry> entries_;
    std::size_t at_ = 0;
    objectstore::ListingWalk walk_;
    bool first_ = true;
    bool more_ = true;
    // The folders below as the first page dated them, and the names listed.
    std::map<std::string, std::int64_t> dated_;
    std::map<std::string, bool> listed_;
    std::int64_t newest_ = 0;
    std::shared_ptr<const objectstore::S3Answers::ListPage> held_;
    std::uint64_t heldAt_ = 0;
};

}  // namespace orva3::azureblob
