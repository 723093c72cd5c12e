#include "orva3/objectstore/S3Client.h"

#include <curl/curl.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "orva3/objectstore/KeptHandles.h"
#include "orva3/objectstore/S3Answers.h"
#include "orva3/objectstore/UploadWatch.h"
#include "orva3/storage/ContentTypes.h"

namespace orva3::objectstore {

namespace {

// A request's body as libcurl reads it.
struct Upload {
    std::string_view body;
    std::size_t at = 0;
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* data)
{
    Upload* upload = static_cast<Upload*>(data);
    const std::size_t length = std::min(size * count, upload->body.size() - upload->at);
    std::memcpy(buffer, upload->body.data() + upload->at, length);
    upload->at += length;
    return length;
}

std::size_t writeBody(char* bytes, std::size_t size, std::size_t count, void* data)
{
    static_cast<std::string*>(data)->append(bytes, size * count);
    return size * count;
}

}  // namespace

// A GET whose body goes to its owner as it comes rather than into the answer.
struct S3Client::Stream {
    const Sink& sink;
    const std::function<bool()>& stopped;
    Answer* answer = nullptr;
    CURL* curl = nullptr;
};

namespace {

std::size_t streamBody(char* bytes, std::size_t size, std::size_t count, void* data)
{
    S3Client::Stream* stream = static_cast<S3Client::Stream*>(data);
    long status = 0;
    curl_easy_getinfo(stream->curl, CURLINFO_RESPONSE_CODE, &status);
    // A refusal's body is its text, not the object's bytes.
    if (status < 200 || status >= 300) return writeBody(bytes, size, count, &stream->answer->body);
    return stream->sink(bytes, size * count) ? size * count : 0;
}

int streamProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<S3Client::Stream*>(data)->stopped() ? 1 : 0;
}

std::string trimmed(std::string text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::size_t readHeader(char* bytes, std::size_t size, std::size_t count, void* data)
{
    S3Client::Answer* answer = static_cast<S3Client::Answer*>(data);
    const std::string line(bytes, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            answer->length = value.find_first_not_of("0123456789") == std::string::npos && !value.empty()
                                 ? std::stoll(value)
                                 : -1;
        } else if (name == "content-range") {
            const std::size_t slash = value.rfind('/');
            const std::string size = slash == std::string::npos ? std::string() : value.substr(slash + 1);
            answer->total = !size.empty() && size.size() < 19 && size.find_first_not_of("0123456789") == std::string::npos
                                ? std::stoll(size)
                                : -1;
        } else if (name == "last-modified") {
            answer->modified = S3Answers::unixSeconds(value);
        } else if (name == "date") {
            answer->date = S3Answers::unixSeconds(value);
        } else if (name == "etag") {
            answer->etag = value;
        } else if (name == S3Client::MODIFIED_HEADER) {
            // Other tools write fractions of a second ("1700000000.5"):
            // the whole seconds are kept.
            const std::size_t digits = value.find_first_not_of("0123456789");
            const std::string seconds = value.substr(0, digits);
            if (!seconds.empty() && seconds.size() < 16) answer->keptModified = std::stoll(seconds);
        }
    }
    return size * count;
}

// How long a store may take to answer before it counts as away.
constexpr long CONNECT_SECONDS = 10;
constexpr long STALLED_SECONDS = 60;
// A PUT's body at most this large is sent without waiting for the store's
// 100 Continue.
constexpr std::size_t SENT_WITH_HEADERS_BYTES = 1024 * 1024;
// libcurl's receive buffer for a streamed GET: fewer, larger pieces handed
// over (its default is 16 KiB).
constexpr long STREAM_BUFFER_BYTES = 512 * 1024;




// One store as one set of credentials sees it.
std::string keyOf(const S3Endpoint& endpoint)
{
    return std::string("s3\n") + endpoint.endpoint + "\n" + endpoint.bucket + "\n" + endpoint.accessKey + "\n" + endpoint.region +
           (endpoint.verifyTls ? "\n1" : "\n0");
}

// The requests sent, by method (METHODS' order; the last any other).
std::atomic<std::int64_t> sentCounts[std::size(S3Client::METHODS) + 1];

}  // namespace

const char* const S3Client::METHODS[5] = {"HEAD", "GET", "PUT", "POST", "DELETE"};

void S3Client::countSent(const char* method)
{
    std::size_t at = 0;
    while (at < std::size(METHODS) && std::strcmp(METHODS[at], method) != 0) ++at;
    sentCounts[at].fetch_add(1, std::memory_order_relaxed);
}

std::int64_t S3Client::sent(const std::string& method)
{
    for (std::size_t at = 0; at < std::size(METHODS); ++at)
        if (method == METHODS[at]) return sentCounts[at].load(std::memory_order_relaxed);
    return 0;
}

S3Client::S3Client(S3Endpoint endpoint) : endpoint_(std::move(endpoint)), curl_(KeptHandles::take(keyOf(endpoint_))) {}

S3Client::~S3Client() { KeptHandles::give(keyOf(endpoint_), curl_); }

bool S3Client::answeredWithin(const S3Endpoint& endpoint, int seconds)
{
    return KeptHandles::answeredWithin(keyOf(endpoint), seconds);
}

void S3Client::noteAnswer(const Answer& answer) const
{
    // A store that answered as it should is there; one that did not answer,
    // or failed, is asked again by the next login.
    if (answer.ok() || answer.notFound())
        KeptHandles::answered(keyOf(endpoint_));
    else if (!answer.reached || answer.status >= 500)
        KeptHandles::askAgain(keyOf(endpoint_));
}

std::string S3Client::encode(std::string_view text, bool keepSlash)
{
    static const char* const HEX = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return encoded;
}

std::string S3Client::location(const std::string& key) const
{
    return "s3://" + endpoint_.bucket + "/" + key;
}

S3Client::Answer S3Client::request(const char* method, const std::string& key, Query query,
                                   std::vector<std::string> headers, std::string_view body, bool noBody,
                                   Stream* stream)
{
    Answer answer;
    CURL* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        answer.error = "no libcurl handle";
        return answer;
    }
    curl_easy_reset(curl);
    // The signer takes the query as it stands: sorted and encoded here as
    // SigV4's canonical query is.
    std::sort(query.begin(), query.end());
    std::string url = endpoint_.endpoint;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (endpoint_.pathStyle) {
        url += "/" + encode(endpoint_.bucket, false) + "/" + encode(key, true);
    } else {
        const std::size_t scheme = url.find("://");
        const std::size_t hostAt = scheme == std::string::npos ? 0 : scheme + 3;
        url.insert(hostAt, endpoint_.bucket + ".");
        url += "/" + encode(key, true);
    }
    std::string queryText;
    for (const auto& [name, value] : query) {
        queryText += queryText.empty() ? "?" : "&";
        queryText += encode(name, false) + "=" + encode(value, false);
    }
    url += queryText;
    const std::string region = "aws:amz:" + endpoint_.region + ":s3";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, region.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, endpoint_.accessKey.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, endpoint_.secretKey.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, STALLED_SECONDS);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, endpoint_.verifyTls ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, endpoint_.verifyTls ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (stream != nullptr) {
        stream->answer = &answer;
        stream->curl = curl;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, streamBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, stream);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, STREAM_BUFFER_BYTES);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, streamProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stream);
    }
    headers.push_back("x-amz-content-sha256: UNSIGNED-PAYLOAD");
    Upload upload{body, 0};
    const std::string verb = method;
    if (verb == "HEAD" || noBody) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (verb == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl asks the gateway's 100 Continue before any body: a round
        // trip more of every small upload, to spare sending bytes a refusal
        // would waste. A small body goes with its headers at once. (The
        // header stays: the signer signs every header it is given, an
        // emptied "Expect:" too, which is then never sent.)
        if (body.size() <= SENT_WITH_HEADERS_BYTES) curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
    } else if (verb == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // A request's own XML says so; a begun upload's header is its object's.
        if (!body.empty()) headers.push_back("Content-Type: application/xml");
    } else if (verb != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    countSent(method);
    const CURLcode done = curl_easy_perform(curl);
    curl_slist_free_all(list);
    if (done != CURLE_OK) {
        answer.error = curl_easy_strerror(done);
        answer.body.clear();
        noteAnswer(answer);
        return answer;
    }
    answer.reached = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    noteAnswer(answer);
    return answer;
}

S3Client::Answer S3Client::head(const std::string& key)
{
    return request("HEAD", key, {}, {}, {});
}

namespace {

// A ranged GET's headers: its range, and the version it is of.
std::vector<std::string> rangeHeaders(std::int64_t first, std::int64_t last, const std::string& ifMatch)
{
    std::vector<std::string> headers{"Range: bytes=" + std::to_string(first) + "-" + std::to_string(last)};
    if (!ifMatch.empty()) headers.push_back("If-Match: " + ifMatch);
    return headers;
}

}  // namespace

S3Client::Answer S3Client::getRange(const std::string& key, std::int64_t offset, std::int64_t length,
                                    const std::string& ifMatch)
{
    return request("GET", key, {}, rangeHeaders(offset, offset + length - 1, ifMatch), {});
}

S3Client::Answer S3Client::getStream(const std::string& key, std::int64_t offset, std::int64_t end,
                                     const Sink& sink, const std::function<bool()>& stopped,
                                     const std::string& ifMatch)
{
    Stream stream{sink, stopped};
    return request("GET", key, {}, rangeHeaders(offset, end - 1, ifMatch), {}, false, &stream);
}

S3Client::Answer S3Client::put(const std::string& key, std::string_view body, std::int64_t modified, bool onlyNew)
{
    if (onlyNew) {
        // The store decides, in the one request that makes the object: a
        // file another client made after this one was told the name was
        // free is not replaced.
        std::vector<std::string> headers = objectHeaders(key, modified);
        headers.push_back("If-None-Match: *");
        Answer answer = request("PUT", key, {}, headers, body);
        if (!(answer.reached && answer.status == 501)) return answer;
    }
    return request("PUT", key, {}, objectHeaders(key, modified), body);
}

std::vector<std::string> S3Client::objectHeaders(const std::string& key, std::int64_t modified)
{
    std::vector<std::string> headers{contentType(key)};
    if (modified >= 0) headers.push_back(std::string(MODIFIED_HEADER) + ": " + std::to_string(modified));
    return headers;
}

S3Client::Answer S3Client::setModified(const std::string& key, std::int64_t modified)
{
    std::vector<std::string> headers = objectHeaders(key, modified);
    headers.push_back(copySource(key));
    headers.push_back("x-amz-metadata-directive: REPLACE");
    Answer answer = request("PUT", key, {}, headers, {});
    if (answer.ok() && !S3Answers::errorCode(answer.body).empty()) answer.status = 500;
    return answer;
}

std::string S3Client::contentType(const std::string& key)
{
    // The store answers it to whoever fetches the object straight from it.
    return "Content-Type: " + storage::ContentTypes::ofName(key);
}

std::string S3Client::copySource(const std::string& fromKey) const
{
    return "x-amz-copy-source: /" + encode(endpoint_.bucket, false) + "/" + encode(fromKey, true);
}

S3Client::Answer S3Client::copy(const std::string& fromKey, const std::string& toKey)
{
    Answer answer = request("PUT", toKey, {}, {copySource(fromKey)}, {});
    // A copy may fail after its 200: the body then holds an error.
    if (answer.ok() && !S3Answers::errorCode(answer.body).empty()) answer.status = 500;
    return answer;
}

S3Client::Answer S3Client::remove(const std::string& key)
{
    return request("DELETE", key, {}, {}, {});
}

S3Client::Answer S3Client::list(const std::string& prefix, bool folded, const std::string& token, int most,
                                const std::string& startAfter)
{
    Query query = {{"list-type", "2"}, {"prefix", prefix}, {"max-keys", std::to_string(most)}};
    if (folded) query.emplace_back("delimiter", "/");
    if (!token.empty()) query.emplace_back("continuation-token", token);
    else if (!startAfter.empty()) query.emplace_back("start-after", startAfter);
    return request("GET", "", query, {}, {});
}

S3Client::Answer S3Client::createUpload(const std::string& key, std::int64_t modified)
{
    // The type the object will have is the one its upload begins with.
    Answer answer = request("POST", key, {{"uploads", ""}}, objectHeaders(key, modified), {});
    std::string uploadId;
    UploadWatch* watch = UploadWatch::get();
    if (watch != nullptr && !endpoint_.store.empty() && answer.ok() && S3Answers::readUploadId(answer.body, uploadId))
        watch->begun(endpoint_.store, key, uploadId);
    return answer;
}

S3Client::Answer S3Client::uploadPart(const std::string& key, const std::string& uploadId, int number,
                                      std::string_view body)
{
    return request("PUT", key, {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}}, {}, body);
}

S3Client::Answer S3Client::completeUpload(const std::string& key, const std::string& uploadId,
                                          const std::vector<Part>& parts)
{
    std::string body = "<CompleteMultipartUpload>";
    for (const Part& part : parts)
        body += "<Part><PartNumber>" + std::to_string(part.first) + "</PartNumber><ETag>" + part.second +
                "</ETag></Part>";
    body += "</CompleteMultipartUpload>";
    Answer answer = request("POST", key, {{"uploadId", uploadId}}, {}, body);
    // Completion may fail after its 200: the body then holds an error.
    if (answer.ok() && !S3Answers::errorCode(answer.body).empty()) answer.status = 500;
    UploadWatch* watch = UploadWatch::get();
    if (watch != nullptr && !endpoint_.store.empty() && answer.ok()) watch->ended(endpoint_.store, key, uploadId);
    return answer;
}

S3Client::Answer S3Client::copyPart(const std::string& fromKey, const std::string& toKey,
                                    const std::string& uploadId, int number, std::int64_t first, std::int64_t last)
{
    Answer answer = request("PUT", toKey, {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}},
                            {copySource(fromKey),
                             "x-amz-copy-source-range: bytes=" + std::to_string(first) + "-" + std::to_string(last)},
                            {});
    // As a whole copy, it may fail after its 200; its ETag is in the body.
    if (answer.ok() && (!S3Answers::errorCode(answer.body).empty() ||
                        !S3Answers::readCopyPartEtag(answer.body, answer.etag)))
        answer.status = 500;
    return answer;
}

S3Client::Answer S3Client::abortUpload(const std::string& key, const std::string& uploadId)
{
    Answer answer = request("DELETE", key, {{"uploadId", uploadId}}, {}, {});
    UploadWatch* watch = UploadWatch::get();
    if (watch != nullptr && !endpoint_.store.empty()) {
        // NoSuchUpload: completed, or aborted already (by a lifecycle rule).
        if (answer.ok() || answer.notFound()) watch->ended(endpoint_.store, key, uploadId);
        else watch->left(endpoint_.store, key, uploadId);
    }
    return answer;
}

}  // namespace orva3::objectstore
