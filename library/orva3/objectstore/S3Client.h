#pragma once
// The requests of the S3 API one storage makes, over libcurl, each signed by
// libcurl's own AWS Signature Version 4 (CURLOPT_AWS_SIGV4) with the payload
// sent unsigned (x-amz-content-sha256: UNSIGNED-PAYLOAD, which every
// gateway takes and Ceph's asks for). Keys cross here already confined
// (ObjectKeys): this class only encodes them into the request's path.
// The multipart uploads of an endpoint that names its store are told to
// the process's UploadWatch as they begin and end.
//
// Threads: one thread at a time; a client keeps its connection for the
// next request. Each open file has a client of its own. A client that ends
// leaves its libcurl handle, and the connection it holds, to the next
// client of the same store (at most IDLE_PER_STORE wait), so that a login
// or a file opened reuses a connection rather than opening one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orva3/objectstore/KeptHandles.h"

namespace orva3::objectstore {

// Where a store is and how it is reached (a named store of the settings).
struct S3Endpoint {
    // The store's name in the settings: an upload it begins is told to the
    // process's UploadWatch ("": to none).
    std::string store;
    // "https://s3.example.net" or "http://127.0.0.1:7480" (no path).
    std::string endpoint;
    std::string region = "us-east-1";
    std::string bucket;
    std::string accessKey;
    std::string secretKey;
    // https://host/bucket/key rather than https://bucket.host/key.
    bool pathStyle = true;
    bool verifyTls = true;
};

class S3Client {
public:
    struct Answer {
        // Whether the store answered at all (false: no connection, a time-out).
        bool reached = false;
        long status = 0;
        std::string body;
        // Content-Length, Last-Modified (Unix seconds) and ETag of the answer.
        std::int64_t length = -1;
        // A ranged GET's object size, as its Content-Range tells it ("bytes
        // 0-1023/1400", or "bytes */1400" refusing a range past the end);
        // -1 where none came.
        std::int64_t total = -1;
        std::int64_t modified = 0;
        // The Date of the answer (Unix seconds, 0 for none): the store's
        // clock as it answered, no earlier than what the request wrote.
        std::int64_t date = 0;
        std::string etag;
        // The last write a client set (x-amz-meta-mtime, Unix seconds): -1
        // where the object keeps none.
        std::int64_t keptModified = -1;
        // libcurl's words for a request that never got an answer.
        std::string error;
        bool ok() const { return reached && status >= 200 && status < 300; }
        bool notFound() const { return reached && status == 404; }
    };
    using Part = std::pair<int, std::string>;  // number, ETag

    // The handles (and their connections) kept for each store between clients.
    static constexpr std::size_t IDLE_PER_STORE = objectstore::KeptHandles::IDLE_PER_STORE;

    explicit S3Client(S3Endpoint endpoint);
    ~S3Client();
    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    const S3Endpoint& endpoint() const { return endpoint_; }

    Answer head(const std::string& key);
    // Up to length bytes of the object from offset (a ranged GET) into body;
    // with ifMatch (an ETag as the store gave it) only of that version of
    // the object (412 once it was replaced).
    Answer getRange(const std::string& key, std::int64_t offset, std::int64_t length,
                    const std::string& ifMatch = std::string());
    // Bytes [offset, end) of the object by one GET, each piece handed to
    // sink as it arrives (sink answers false to end the GET there); the
    // answer's body holds only a refusal's text. stopped is asked at least
    // once a second while the store is waited for: true ends the GET.
    using Sink = std::function<bool(const char*, std::size_t)>;
    // Such a GET as libcurl's callbacks see it.
    struct Stream;
    Answer getStream(const std::string& key, std::int64_t offset, std::int64_t end, const Sink& sink,
                     const std::function<bool()>& stopped, const std::string& ifMatch = std::string());
    // The header an object keeps the last write a client set in (Unix
    // seconds), the one other S3 tools read and write too.
    static constexpr const char* MODIFIED_HEADER = "x-amz-meta-mtime";
    // modified: the last write to keep in the object (MODIFIED_HEADER); -1
    // keeps none. onlyNew: made only where no object of the key is there
    // (If-None-Match: *), else refused 412 with the object there left as it
    // is; a store that does not implement the condition (501) is asked
    // again without it.
    Answer put(const std::string& key, std::string_view body, std::int64_t modified = -1, bool onlyNew = false);
    // The object's last write kept as modified, by a copy of it onto itself
    // with its metadata replaced (its type kept from its name).
    Answer setModified(const std::string& key, std::int64_t modified);
    // A server-side copy of one object onto another key of the bucket (of
    // at most 5 GiB, S3's limit of one copy).
    Answer copy(const std::string& fromKey, const std::string& toKey);
    Answer remove(const std::string& key);
    // One page of ListObjectsV2 below prefix; with a delimiter "/" the names
    // below a folder are folded into its prefix.
    Answer list(const std::string& prefix, bool folded, const std::string& token, int most,
                const std::string& startAfter = std::string());
    Answer createUpload(const std::string& key, std::int64_t modified = -1);
    Answer uploadPart(const std::string& key, const std::string& uploadId, int number, std::string_view body);
    Answer completeUpload(const std::string& key, const std::string& uploadId, const std::vector<Part>& parts);
    Answer abortUpload(const std::string& key, const std::string& uploadId);
    // One part of a multipart upload copied from bytes [first, last] of
    // another object of the bucket (UploadPartCopy); the part's ETag, which
    // the answer's body holds, is put in the answer's etag.
    Answer copyPart(const std::string& fromKey, const std::string& toKey, const std::string& uploadId, int number,
                    std::int64_t first, std::int64_t last);

    // The requests this process has sent to any store with an HTTP method
    // ("HEAD", "GET", "PUT", "POST", "DELETE"), counted as each is sent
    // (one that never got an answer too): what a session's work costs the
    // store, shown in the server's metrics.
    static const char* const METHODS[5];
    static std::int64_t sent(const std::string& method);
    // A request counted as it is sent, by another store's client too (an
    // Azure blob store's), so that one count tells what every store is asked.
    static void countSent(const char* method);

    // Whether the store (these credentials' view of it) answered a request
    // as it should within the last seconds, and no request failed to reach
    // it since.
    static bool answeredWithin(const S3Endpoint& endpoint, int seconds);

    // What a key is called in records: "s3://bucket/key".
    std::string location(const std::string& key) const;
    // A text percent-encoded as SigV4 encodes it (unreserved characters
    // kept; "/" too when keepSlash).
    static std::string encode(std::string_view text, bool keepSlash);

private:
    std::string copySource(const std::string& fromKey) const;
    void noteAnswer(const Answer& answer) const;
    // The Content-Type header of an object of this key, from its name.
    static std::string contentType(const std::string& key);
    static std::vector<std::string> objectHeaders(const std::string& key, std::int64_t modified);
    using Query = std::vector<std::pair<std::string, std::string>>;
    Answer request(const char* method, const std::string& key, Query query, std::vector<std::string> headers,
                   std::string_view body, bool noBody = false, Stream* stream = nullptr);

    S3Endpoint endpoint_;
    void* curl_ = nullptr;
};

}  // namespace orva3::objectstore
