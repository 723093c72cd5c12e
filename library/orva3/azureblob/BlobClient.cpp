/*
 * Builds, signs and sends the REST requests of one Azure Blob container, and turns what comes back
 * into an Answer. The operations only assemble a query, headers and a body; request() signs them,
 * sets up the libcurl handle, runs the transfer on the calling thread and lets the callbacks fill
 * the Answer. The signature covers the headers as they stand when it is made, so a header to be
 * signed has to be added before that step. The handle is taken from KeptHandles when a client is
 * made and given back when it ends, under a key made from the endpoint, and the outcomes of
 * requests are noted under that same key.
 */
#include "orva3/azureblob/BlobClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "orva3/objectstore/KeptHandles.h"
#include "orva3/objectstore/S3Answers.h"
#include "orva3/storage/ContentTypes.h"

namespace orva3::azureblob {

namespace KeptHandles = objectstore::KeptHandles;

// getStream() sets the two references, which must outlive the transfer; request() fills answer and
// curl before it starts, because the callbacks need both.
struct BlobClient::Stream {
    const objectstore::S3Client::Sink& sink;
    const std::function<bool()>& stopped;
    Answer* answer = nullptr;
    CURL* curl = nullptr;
};

namespace {

// A view of the caller's bytes and how far libcurl has read them. Nothing is copied, so the body
// must stay alive until the transfer has ended.
struct Upload {
    std::string_view body;
    std::size_t at = 0;
};

// libcurl calls this until it returns 0, the end of the body. With a 65536-byte buffer, a body of
// 100000 bytes goes as 65536, then 34464, then 0.
std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* data)
{
    Upload* upload = static_cast<Upload*>(data);
    const std::size_t length = std::min(size * count, upload->body.size() - upload->at);
    std::memcpy(buffer, upload->body.data() + upload->at, length);
    upload->at += length;
    return length;
}

// Any count other than the one handed in makes libcurl end the transfer with a write error, so the
// whole piece is reported as taken.
std::size_t writeBody(char* bytes, std::size_t size, std::size_t count, void* data)
{
    static_cast<std::string*>(data)->append(bytes, size * count);
    return size * count;
}

// A header's value reaches this with its leading space and closing "\r\n". Text of nothing but
// blanks finds no first character and gives an empty string.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An answer's header lines as the storage reads them, and a copy's state.
struct Heard {
    // The copy's state is held apart from the answer: request() weighs it only after the transfer,
    // when the status is known.
    BlobClient::Answer* answer;
    std::string copyStatus;
};

// libcurl hands over one header line at a time, without a closing zero, hence the copy by length.
// Lines with no colon, such as "HTTP/1.1 200 OK" and the blank last one, are passed over.
std::size_t readHeader(char* bytes, std::size_t size, std::size_t count, void* data)
{
    Heard* heard = static_cast<Heard*>(data);
    const std::string line(bytes, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        // Header names may come in any case. The names compared below, MODIFIED_HEADER among them,
        // must be written in lower case to match.
        const std::string name = lower(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            // At most 18 digits are accepted, which fit 64 bits, so stoll cannot throw out of a
            // libcurl callback. An empty, signed or longer value becomes -1, for unknown.
            heard->answer->length =
                !value.empty() && value.size() < 19 && value.find_first_not_of("0123456789") == std::string::npos
                    ? std::stoll(value)
                    : -1;
        } else if (name == "content-range") {
            // "bytes 0-1023/1400": the blob's whole size after the slash.
            const std::size_t slash = value.rfind('/');
            const std::string size = slash == std::string::npos ? std::string() : value.substr(slash + 1);
            heard->answer->total =
                !size.empty() && size.size() < 19 && size.find_first_not_of("0123456789") == std::string::npos
                    ? std::stoll(size)
                    : -1;
        } else if (name == "last-modified") {
            heard->answer->modified = objectstore::S3Answers::unixSeconds(value);
        } else if (name == "etag") {
            // Only blanks around it are gone: the quotes stay, as an If-Match header needs them.
            heard->answer->etag = value;
        } else if (name == "x-ms-copy-status") {
            heard->copyStatus = value;
        } else if (name == BlobClient::MODIFIED_HEADER) {
            // The time a client set, kept in the blob's metadata.
            heard->answer->keptModified =
                !value.empty() && value.size() < 16 && value.find_first_not_of("0123456789") == std::string::npos
                    ? std::stoll(value)
                    : -1;
        }
    }
    // Headers that are not used count as taken too, or libcurl would end the transfer.
    return size * count;
}

// The status is asked of the handle, as request() sets answer.status only once the transfer is
// over. When the sink returns false, the 0 returned here makes libcurl stop with
// CURLE_WRITE_ERROR, which request() does not note against the store.
std::size_t streamBody(char* bytes, std::size_t size, std::size_t count, void* data)
{
    BlobClient::Stream* stream = static_cast<BlobClient::Stream*>(data);
    long status = 0;
    curl_easy_getinfo(stream->curl, CURLINFO_RESPONSE_CODE, &status);
    // A refusal's body is its text, not the blob's bytes.
    if (status < 200 || status >= 300) return writeBody(bytes, size, count, &stream->answer->body);
    return stream->sink(bytes, size * count) ? size * count : 0;
}

// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this while
// no bytes arrive, so a silent store can still be left.
int streamProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<BlobClient::Stream*>(data)->stopped() ? 1 : 0;
}

// libcurl's receive buffer for a streamed GET: fewer, larger pieces.
constexpr long STREAM_BUFFER_BYTES = 512 * 1024;




// One container as one key sees it.
std::string keyOf(const BlobEndpoint& endpoint)
{
    // The line breaks keep neighbouring parts apart: account "ab" with container "c" is not
    // account "a" with container "bc". The account key and the TLS choice belong to it so that
    // clients differing in either share neither handles nor noted answers.
    return std::string("azure\n") + endpoint.endpoint + "\n" + endpoint.account + "\n" + endpoint.container + "\n" + endpoint.accountKey +
           (endpoint.verifyTls ? "\n1" : "\n0");
}

constexpr long CONNECT_SECONDS = 10;
// Applied with a limit of one byte per second: a transfer slower than that for this long is ended.
// There is no limit on the whole time, so a large blob that keeps moving is not cut off.
constexpr long STALLED_SECONDS = 60;
// How long a copy the store runs on is waited for, asked after each second.
constexpr int COPY_WAIT_SECONDS = 3600;

// The time of a request as x-ms-date carries it (RFC 1123, GMT).
std::string requestDate()
{
    // gmtime_r fills a local tm, so clients on different threads do not share a buffer. Second 0
    // would read "Thu, 01 Jan 1970 00:00:00 GMT"; the day and month names are the English ones
    // under the C locale.
    const time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::string base64(const unsigned char* bytes, std::size_t length)
{
    // EVP_EncodeBlock writes a closing zero that it does not count, hence the one byte more. A
    // 32-byte HMAC needs 4 * 11 + 1 = 45 bytes here and is cut to 44 characters below.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                        static_cast<int>(length));
    text.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    return text;
}

// A base64 text's bytes; false for a text that is not base64.
bool unbase64(const std::string& text, std::string& bytes)
{
    if (text.empty() || text.size() % 4 != 0) return false;
    bytes.assign(3 * text.size() / 4 + 1, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return false;
    // EVP_DecodeBlock counts the padding's bytes as zeros.
    std::size_t length = static_cast<std::size_t>(written);
    // A key of 88 characters ending in "==" decodes to 66 bytes, and dropping two leaves its real
    // 64. With the two zeros left on, the key would be longer than SHA-256's block of 64 and give
    // another HMAC.
    for (std::size_t at = text.size(); at > 0 && text[at - 1] == '='; --at) --length;
    bytes.resize(length);
    return true;
}

}  // namespace

// endpoint_ is declared before curl_ and so is set first; the key has to be made from the member,
// as the parameter has been moved from by then.
BlobClient::BlobClient(BlobEndpoint endpoint) : endpoint_(std::move(endpoint)), curl_(KeptHandles::take(keyOf(endpoint_))) {}

// endpoint_ does not change during the client's life, so the handle goes back under the key it was
// taken with.
BlobClient::~BlobClient() { KeptHandles::give(keyOf(endpoint_), curl_); }

bool BlobClient::answeredWithin(const BlobEndpoint& endpoint, int seconds)
{
    return KeptHandles::answeredWithin(keyOf(endpoint), seconds);
}

// Other refusals, such as a 412 for a failed condition, speak of the request rather than of the
// store and leave what was noted as it is.
void BlobClient::noteAnswer(const Answer& answer) const
{
    // A store that answered as it should is there; one that did not answer,
    // refused the key, or failed is asked again by the next login.
    if (answer.ok() || answer.notFound())
        KeptHandles::answered(keyOf(endpoint_));
    else if (!answer.reached || answer.status == 403 || answer.status >= 500)
        KeptHandles::askAgain(keyOf(endpoint_));
}

// Works byte by byte, so "é" in UTF-8 becomes "%C3%A9". "a b/c" gives "a%20b/c" with keepSlash and
// "a%20b%2Fc" without.
std::string BlobClient::encode(std::string_view text, bool keepSlash)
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

std::string BlobClient::blockId(const std::string& upload, int number)
{
    // Twenty-four bytes: thirty-two characters of base64, none of them padding.
    char digits[16];
    // The remainder keeps the number at eight digits, so ids stay equally long. Block 1 of upload
    // "0123456789abcdef" is the base64 of "0123456789abcdef00000001".
    std::snprintf(digits, sizeof digits, "%08d", number % 100000000);
    const std::string text = (upload + "0000000000000000").substr(0, 16) + digits;
    return base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Eight bytes at two hex digits each make the sixteen characters that blockId() uses whole; it
// would cut a longer text and fill a shorter one with zeros.
std::string BlobClient::newUpload()
{
    static const char* const HEX = "0123456789abcdef";
    unsigned char bytes[8] = {};
    RAND_bytes(bytes, sizeof bytes);
    std::string text;
    for (const unsigned char byte : bytes) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

// The key is left unencoded, as this name is for reading and not for a request.
std::string BlobClient::location(const std::string& key) const
{
    return "azure://" + endpoint_.account + "/" + endpoint_.container + "/" + key;
}

// Both the URL and the signed text take their path from here, so the two cannot differ. With an
// endpoint path of "/devstoreaccount1", container "files" and key "a b.txt" it gives
// "/devstoreaccount1/files/a%20b.txt".
std::string BlobClient::pathOf(const std::string& key) const
{
    // The endpoint's own path (an emulator's account) comes first.
    std::string path;
    const std::size_t scheme = endpoint_.endpoint.find("://");
    // The search starts behind "://", whose own slashes would otherwise be taken for the start of
    // the path.
    const std::size_t slash = endpoint_.endpoint.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash != std::string::npos) path = endpoint_.endpoint.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += "/" + encode(endpoint_.container, false);
    if (!key.empty()) path += "/" + encode(key, true);
    return path;
}

// The text is the method, eleven lines of standard header values, the sorted x-ms- headers, then
// the account with the path and the sorted query. A HEAD of blob "a" in container "c" of account
// "acct" gives "HEAD", eleven empty lines, the x-ms-date and x-ms-version lines, and "/acct/c/a".
// The store builds the same text from what it receives, so one differing byte gets the request
// refused.
std::string BlobClient::stringToSign(const std::string& account, const Signed& request)
{
    // The standard headers in the order the text names them; those not sent
    // are empty lines.
    static const char* const STANDARD[] = {"content-encoding", "content-language", "content-length",
                                           "content-md5",      "content-type",     "date",
                                           "if-modified-since", "if-match",        "if-none-match",
                                           "if-unmodified-since", "range"};
    std::vector<std::pair<std::string, std::string>> named;
    for (const std::string& header : request.headers) {
        const std::size_t colon = header.find(':');
        if (colon == std::string::npos) continue;
        named.emplace_back(lower(trimmed(header.substr(0, colon))), trimmed(header.substr(colon + 1)));
    }
    std::string text = request.method + "\n";
    for (const char* name : STANDARD) {
        std::string value;
        if (std::strcmp(name, "content-length") == 0) {
            // A request without a body signs an empty length, not "0".
            if (request.contentLength > 0) value = std::to_string(request.contentLength);
        } else {
            // Were a header given twice, its last value would be signed. The "date" line stays
            // empty for this client's requests, which carry x-ms-date instead.
            for (const auto& [header, each] : named)
                if (header == name) value = each;
        }
        text += value + "\n";
    }
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& [header, value] : named)
        if (header.compare(0, 5, "x-ms-") == 0) own.emplace_back(header, value);
    // Sorting makes the order in which callers add their headers irrelevant to the signature.
    std::sort(own.begin(), own.end());
    for (const auto& [header, value] : own) text += header + ":" + value + "\n";
    // The account is put before the path even where the path begins with it, so an emulator's
    // account stands in the text twice.
    text += "/" + account + request.path;
    std::vector<std::pair<std::string, std::string>> query;
    // Values are signed unencoded, while request() encodes them for the URL. Sorting puts equal
    // names side by side, which the comparison with the previous entry below relies on.
    for (const auto& [name, value] : request.query) query.emplace_back(lower(name), value);
    std::sort(query.begin(), query.end());
    for (std::size_t at = 0; at < query.size(); ++at) {
        // A name given twice signs its values together, comma-separated.
        if (at > 0 && query[at].first == query[at - 1].first) {
            // Two entries named "a" with the values 1 and 2 are signed as "a:1,2".
            text += "," + query[at].second;
            continue;
        }
        text += "\n" + query[at].first + ":" + query[at].second;
    }
    return text;
}

// The key is decoded first, as the HMAC is keyed with its bytes and not with its base64 text. An
// empty result means failure, and request() then sends nothing.
std::string BlobClient::signature(const std::string& accountKey, const std::string& text)
{
    std::string key;
    if (!unbase64(accountKey, key)) return {};
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &length) == nullptr)
        return {};
    return base64(mac, length);
}

// The headers are taken by value because this adds its own to them. Failures come back in the
// Answer: one that never got a response has its reason in error, and status is read only after a
// response.
BlobClient::Answer BlobClient::request(const char* method, const std::string& key, Query query,
                                       std::vector<std::string> headers, std::string_view body, bool noBody,
                                       Stream* stream)
{
    Answer answer;
    CURL* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        answer.error = "no libcurl handle";
        return answer;
    }
    // The handle may come from another client, and its options may still point at objects of an
    // earlier request that are gone. The reset clears the options but keeps the open connection.
    curl_easy_reset(curl);
    const std::string path = pathOf(key);
    std::string url = endpoint_.endpoint;
    const std::size_t scheme = url.find("://");
    const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // Cut back to scheme and host, because pathOf() already holds the endpoint's own path, which
    // would otherwise appear twice.
    if (slash != std::string::npos) url.resize(slash);
    url += path;
    std::string queryText;
    for (const auto& [name, value] : query) {
        queryText += queryText.empty() ? "?" : "&";
        queryText += encode(name, false) + "=" + encode(value, false);
    }
    url += queryText;

    const std::string verb = method;
    // The date and version are added before the signature is made, as every x-ms- header sent has
    // to be in the signed text.
    headers.push_back("x-ms-date: " + requestDate());
    headers.push_back(std::string("x-ms-version: ") + VERSION);
    // Takes the headers as they are now. Those added further down, Authorization among them, are
    // not part of the signed text.
    Signed toSign{verb, path, query, headers, static_cast<std::int64_t>(body.size())};
    const std::string signed_ = signature(endpoint_.accountKey, stringToSign(endpoint_.account, toSign));
    if (signed_.empty()) {
        answer.error = "the account key is not base64";
        return answer;
    }
    headers.push_back("Authorization: SharedKey " + endpoint_.account + ":" + signed_);
    // libcurl adds none of the signed headers of its own: no type for a
    // body it sends, and no Expect (never signed) to wait on.
    headers.push_back("Expect:");
    // A type the caller gave was signed and is left alone. Without one an empty line was signed,
    // and a name with nothing after its colon tells libcurl to send no such header, so the two
    // agree.
    if (verb == "PUT" && std::none_of(headers.begin(), headers.end(), [](const std::string& header) {
            return lower(header).compare(0, 13, "content-type:") == 0;
        }))
        headers.push_back("Content-Type:");

    Heard heard{&answer, {}};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not work well in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, STALLED_SECONDS);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, endpoint_.verifyTls ? 1L : 0L);
    // The value 2 asks for the certificate to name the host; with verifyTls off, neither its chain
    // nor its name is checked.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, endpoint_.verifyTls ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &heard);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // Replaces the plain body callback set just above, so that a blob's bytes go to the sink and
    // only a refusal's text is collected in the answer.
    if (stream != nullptr) {
        stream->answer = &answer;
        stream->curl = curl;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, streamBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, stream);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, STREAM_BUFFER_BYTES);
        // Progress calls are off by default in libcurl; without this, streamProgress would not run
        // and stopped would not be asked.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, streamProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stream);
    }
    Upload upload{body, 0};
    if (verb == "HEAD" || noBody) {
        // Also makes the request a HEAD, so libcurl does not wait for the body that the answer's
        // Content-Length speaks of.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (verb == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // The size is given even when it is 0, so that libcurl sends a Content-Length rather than
        // a chunked body.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else if (verb != "GET") {
        // Changes only the method's name and attaches no body, which suits the DELETE that
        // remove() sends.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_slist* list = nullptr;
    // curl_slist_append copies each string, but the list itself is only pointed to and may be
    // freed only after the transfer.
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Counted with the S3 stores' requests: what the sessions' work costs a store.
    objectstore::S3Client::countSent(method);
    // The callbacks run inside this call, so heard, upload and the body they point to stay valid
    // throughout.
    const CURLcode done = curl_easy_perform(curl);
    curl_slist_free_all(list);
    if (done != CURLE_OK) {
        answer.error = curl_easy_strerror(done);
        // A body cut short is dropped, so that part of an answer is not taken for the whole.
        answer.body.clear();
        // A GET its reader stopped, or its sink ended, is no store away.
        if (stream == nullptr || (done != CURLE_ABORTED_BY_CALLBACK && done != CURLE_WRITE_ERROR))
            noteAnswer(answer);
        return answer;
    }
    answer.reached = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // Noted before the copy's state is looked at: the 500 set below for a failed copy is this
    // client's own and must not count as a failing store.
    noteAnswer(answer);
    // A copy the store has not finished says so; one that failed is no copy.
    if (!heard.copyStatus.empty()) {
        // Here error is a mark for copy() and not a failure, as the status stays a success. The
        // header also comes with the properties of a blob made by a copy, which is how copy() can
        // follow its progress.
        if (heard.copyStatus == "pending") answer.error = "pending";
        else if (heard.copyStatus != "success" && answer.ok()) answer.status = 500;
    }
    return answer;
}

BlobClient::Answer BlobClient::properties(const std::string& key)
{
    return request("HEAD", key, {}, {}, {});
}

BlobClient::Answer BlobClient::getRange(const std::string& key, std::int64_t offset, std::int64_t length,
                                        const std::string& ifMatch)
{
    // The range names its last byte, hence the - 1: offset 1024 and length 1024 ask for
    // "bytes=1024-2047". length has to be at least 1.
    std::vector<std::string> headers{"x-ms-range: bytes=" + std::to_string(offset) + "-" +
                                     std::to_string(offset + length - 1)};
    if (!ifMatch.empty()) headers.push_back("If-Match: " + ifMatch);
    return request("GET", key, {}, headers, {});
}

BlobClient::Answer BlobClient::getStream(const std::string& key, std::int64_t offset, std::int64_t end,
                                         const objectstore::S3Client::Sink& sink,
                                         const std::function<bool()>& stopped, const std::string& ifMatch)
{
    // end is the first byte not wanted, so [0, 1400) becomes "bytes=0-1399"; end has to be greater
    // than offset. As an x-ms- header the range is signed with those, and the standard "range"
    // line stays empty.
    std::vector<std::string> headers{"x-ms-range: bytes=" + std::to_string(offset) + "-" + std::to_string(end - 1)};
    if (!ifMatch.empty()) headers.push_back("If-Match: " + ifMatch);
    Stream stream{sink, stopped};
    return request("GET", key, {}, headers, {}, false, &stream);
}

BlobClient::Answer BlobClient::put(const std::string& key, std::string_view body, std::int64_t modified,
                                    bool onlyNew)
{
    // The store answers the type to whoever fetches the blob straight from it.
    std::vector<std::string> headers{"x-ms-blob-type: BlockBlob",
                                     "Content-Type: " + storage::ContentTypes::ofName(key)};
    // 0 is a real time, the start of 1970, so only negative values mean that none is kept.
    if (modified >= 0) headers.push_back(std::string(MODIFIED_HEADER) + ": " + std::to_string(modified));
    // The store decides in the request that makes the blob: one another
    // client made after this one was told the name was free is kept.
    if (onlyNew) headers.push_back("If-None-Match: *");
    return request("PUT", key, {}, headers, body);
}

BlobClient::Answer BlobClient::putBlock(const std::string& key, const std::string& blockId, std::string_view body)
{
    // The signed text ends in the query's two lines sorted by name, "blockid:" with the id and
    // then "comp:block", though they are given here the other way round.
    return request("PUT", key, {{"comp", "block"}, {"blockid", blockId}}, {}, body);
}

BlobClient::Answer BlobClient::putBlockList(const std::string& key, const std::vector<std::string>& blockIds,
                                            std::int64_t modified, bool onlyNew)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><BlockList>";
    // The order of the ids is the order of the bytes in the blob. Base64 has no character that XML
    // needs escaped, so ids from blockId() go in as they are.
    for (const std::string& id : blockIds) body += "<Latest>" + id + "</Latest>";
    body += "</BlockList>";
    // Content-Type describes the XML sent here. The blob's own type goes in the x-ms- header, as
    // this request is what makes the blob.
    std::vector<std::string> headers{"Content-Type: application/xml",
                                     "x-ms-blob-content-type: " + storage::ContentTypes::ofName(key)};
    if (modified >= 0) headers.push_back(std::string(MODIFIED_HEADER) + ": " + std::to_string(modified));
    // The condition is tested only now, when the blob would appear; the blocks sent before it were
    // accepted whether or not a blob of the name exists.
    if (onlyNew) headers.push_back("If-None-Match: *");
    return request("PUT", key, {{"comp", "blocklist"}}, headers, body);
}

// These statuses can also answer other conflicts, so the result means "already there" only for a
// write that was sent with onlyNew.
bool BlobClient::refusedAsThere(const Answer& answer)
{
    // Azure answers a blob already there 409 (BlobAlreadyExists) where a
    // condition of the write's own fails 412.
    return answer.reached && (answer.status == 409 || answer.status == 412);
}

BlobClient::Answer BlobClient::copy(const std::string& fromKey, const std::string& toKey)
{
    // The source has to be a full URL, put together as request() does its own: scheme and host,
    // then the encoded path.
    std::string source = endpoint_.endpoint;
    const std::size_t scheme = source.find("://");
    const std::size_t slash = source.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash != std::string::npos) source.resize(slash);
    source += pathOf(fromKey);
    Answer answer = request("PUT", toKey, {}, {"x-ms-copy-source: " + source}, {});
    // A copy the store goes on with is asked after until it ends.
    for (int waited = 0; answer.ok() && answer.error == "pending" && waited < COPY_WAIT_SECONDS; ++waited) {
        ::sleep(1);
        // Each new answer replaces the last: "pending" goes round again, while a copy that failed
        // comes back from request() as status 500 and ends the loop.
        answer = properties(toKey);
    }
    // Reached only when the wait ran out, after 3600 pauses of a second. The unfinished target is
    // removed and the copy reported as timed out.
    if (answer.ok() && answer.error == "pending") {
        remove(toKey);
        answer.status = 504;
    }
    // "pending" is a mark between request() and this method and is not passed on to the caller.
    answer.error.clear();
    return answer;
}

// Unlike put(), this sends a negative time too; readHeader() accepts digits only, so it would read
// back as -1.
BlobClient::Answer BlobClient::setModified(const std::string& key, std::int64_t seconds)
{
    // Set Blob Metadata replaces the blob's metadata, which holds nothing
    // but this time; its content and properties stay as they are.
    return request("PUT", key, {{"comp", "metadata"}},
                   {std::string(MODIFIED_HEADER) + ": " + std::to_string(seconds)}, {});
}

BlobClient::Answer BlobClient::remove(const std::string& key)
{
    return request("DELETE", key, {}, {}, {});
}

// The empty key makes the path that of the container itself. The answer's body is the raw XML of
// one page, and the marker found in it asks for the next.
BlobClient::Answer BlobClient::list(const std::string& prefix, bool folded, const std::string& marker, int most)
{
    // With each blob's metadata: the time a client set shows in a listing.
    Query query = {{"restype", "container"}, {"comp", "list"}, {"maxresults", std::to_string(most)},
                   {"include", "metadata"}};
    // Optional parameters are left out when empty rather than sent without a value; with no marker
    // the listing starts at the beginning.
    if (!prefix.empty()) query.emplace_back("prefix", prefix);
    if (folded) query.emplace_back("delimiter", "/");
    if (!marker.empty()) query.emplace_back("marker", marker);
    return request("GET", "", query, {}, {});
}

}  // namespace orva3::azureblob
