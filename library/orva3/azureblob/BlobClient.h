#pragma once
// The requests of Azure Blob Storage's REST API one storage makes, over
// libcurl, each signed with the account's Shared Key: an HMAC-SHA256
// (libcrypto's) of the canonical text Azure defines for the request, sent
// as "Authorization: SharedKey ACCOUNT:SIGNATURE". libcurl does not sign
// these requests, so the text is built here (stringToSign), and every
// header it names is the one sent: nothing is signed that libcurl changes.
// Keys (blob names) cross here already confined (ObjectKeys): this class
// only encodes them into the request's path.
//
// Answers are the S3 client's (S3Client::Answer): what a store answered is
// the same to the storage whichever store it is, and its faults are read
// by the same faultOf.
//
// Threads: one thread at a time; a client keeps its connection for the
// next request. A client that ends leaves its libcurl handle, and the
// connection it holds, to the next client of the same store (at most
// IDLE_PER_STORE wait): a login or a file opened reuses a connection
// rather than opening one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orva3/objectstore/KeptHandles.h"

#include "orva3/objectstore/S3Client.h"

namespace orva3::azureblob {

// Where a store is and how it is reached (a named store of the settings).
struct BlobEndpoint {
    // The blob service's URL, without the container: "https://ACCOUNT.blob.core.windows.net",
    // or an emulator's "http://127.0.0.1:10000/devstoreaccount1" (its
    // account in the path, which is then signed as part of the path).
    std::string endpoint;
    std::string account;
    std::string container;
    // The account key as Azure shows it (base64).
    std::string accountKey;
    bool verifyTls = true;
};

class BlobClient {
public:
    using Answer = objectstore::S3Client::Answer;
    // The service version every request asks for.
    static constexpr const char* VERSION = "2020-10-02";
    // The metadata header that keeps the last write a client set (Unix
    // seconds): the store's own Last-Modified is when the blob was written.
    static constexpr const char* MODIFIED_HEADER = "x-ms-meta-mtime";

    // The handles (and their connections) kept for each store between clients.
    static constexpr std::size_t IDLE_PER_STORE = objectstore::KeptHandles::IDLE_PER_STORE;

    explicit BlobClient(BlobEndpoint endpoint);
    ~BlobClient();
    BlobClient(const BlobClient&) = delete;
    BlobClient& operator=(const BlobClient&) = delete;

    const BlobEndpoint& endpoint() const { return endpoint_; }

    // Get Blob Properties: its length, time and ETag in the answer.
    Answer properties(const std::string& key);
    // Up to length bytes of the blob from offset (Get Blob of a range);
    // with ifMatch only of that version (412 once it was replaced).
    Answer getRange(const std::string& key, std::int64_t offset, std::int64_t length,
                    const std::string& ifMatch = std::string());
    // Bytes [offset, end) of the blob by one GET, each piece handed to sink
    // as it arrives (false from it ends the GET); stopped is asked at least
    // once a second while the store is waited for (true ends the GET). As
    // S3Client::getStream, so that the same ObjectStream reads ahead of
    // either store.
    Answer getStream(const std::string& key, std::int64_t offset, std::int64_t end,
                     const objectstore::S3Client::Sink& sink, const std::function<bool()>& stopped,
                     const std::string& ifMatch = std::string());
    // Such a GET as libcurl's callbacks see it.
    struct Stream;
    // Put Blob: a block blob made whole in one request; modified (Unix
    // seconds, -1 for none): the time a client set, kept with it. onlyNew:
    // made only where no blob of the name is there (If-None-Match: *), else
    // refused (409 or 412) with the blob there left as it is.
    Answer put(const std::string& key, std::string_view body, std::int64_t modified = -1, bool onlyNew = false);
    // Put Block: one uncommitted block of the blob, invisible until a block
    // list names it.
    Answer putBlock(const std::string& key, const std::string& blockId, std::string_view body);
    // Put Block List: the blob made of the blocks named, in order; until
    // then the blob (or the one it replaces) is as it was. onlyNew: as put's.
    Answer putBlockList(const std::string& key, const std::vector<std::string>& blockIds,
                        std::int64_t modified = -1, bool onlyNew = false);
    // An answer refusing a write asked onlyNew because a blob is there.
    static bool refusedAsThere(const Answer& answer);
    // Copy Blob of another blob of the container; waits until the store
    // has finished it (a copy the store runs on is asked after until then).
    Answer copy(const std::string& fromKey, const std::string& toKey);
    // Set Blob Metadata: the time a client set (SFTP SETSTAT, FTP MFMT,
    // PROPPATCH) kept with the blob.
    Answer setModified(const std::string& key, std::int64_t seconds);
    Answer remove(const std::string& key);
    // One page of List Blobs below prefix; with a delimiter "/" the names
    // below a folder are folded into its prefix.
    Answer list(const std::string& prefix, bool folded, const std::string& marker, int most);

    // Whether the store (this account's container) answered a request as
    // it should within the last seconds, and no request failed to reach it
    // since.
    static bool answeredWithin(const BlobEndpoint& endpoint, int seconds);

    // What a key is called in records: "azure://ACCOUNT/CONTAINER/KEY".
    std::string location(const std::string& key) const;

    // The parts of a request its signature covers.
    struct Signed {
        std::string method;
        // The request's path as sent (percent-encoded), from its first "/".
        std::string path;
        // The query's names and values, not encoded.
        std::vector<std::pair<std::string, std::string>> query;
        // Every header sent, "Name: value".
        std::vector<std::string> headers;
        std::int64_t contentLength = 0;
    };
    // The text Shared Key signs for a request of this account.
    static std::string stringToSign(const std::string& account, const Signed& request);
    // Its signature with a key (base64, as Azure shows it): base64 of the
    // HMAC-SHA256; empty when the key is no base64.
    static std::string signature(const std::string& accountKey, const std::string& text);
    // A text percent-encoded for a URL (unreserved characters kept; "/"
    // too when keepSlash).
    static std::string encode(std::string_view text, bool keepSlash);
    // The block id of an upload's block by its number: all of one length,
    // as Azure wants a blob's ids, and base64. upload: sixteen characters
    // that set one writer's blocks apart from another's writing the same
    // blob at the same time (whose blocks would otherwise replace its own).
    static std::string blockId(const std::string& upload, int number);
    // Sixteen random characters for a new upload's block ids.
    static std::string newUpload();

private:
    using Query = std::vector<std::pair<std::string, std::string>>;
    // The URL path of a key of the container ("" for the container itself).
    std::string pathOf(const std::string& key) const;
    Answer request(const char* method, const std::string& key, Query query, std::vector<std::string> headers,
                   std::string_view body, bool noBody = false, Stream* stream = nullptr);
    void noteAnswer(const Answer& answer) const;

    BlobEndpoint endpoint_;
    void* curl_ = nullptr;
};

}  // namespace orva3::azureblob
