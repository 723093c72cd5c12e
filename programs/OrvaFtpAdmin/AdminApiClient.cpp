/*
 * Sends one HTTP request over the Unix socket in the data folder and hands back the status code
 * and the parsed JSON body. askRunningServer does the transfer and returns false only when no
 * connection could be made, so that a caller can do the work another way; other transfer failures
 * end in refuseFailure. An HTTP error status still counts as an answer and is left to the caller
 * to judge. askServer is for callers that cannot go on without a server. Every call makes its own
 * libcurl handle, so no state is shared between requests.
 */
#include "AdminApiClient.h"

#include <curl/curl.h>

#include <memory>

#include "AdminText.h"
#include "AdminTree.h"

namespace {

const char* const SOCKET_FILE = "\\dat\\orva-ftpd-api.sock";
// How long an answer is waited for.
constexpr long ANSWER_SECONDS = 30;

// libcurl may call this several times for one answer, so it appends. Returning anything but the
// full byte count would abort the transfer.
size_t gather(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string escapeQueryValue(const std::string& value)
{
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (handle == nullptr) refuseFailure("libcurl could not start");
    // An empty value passes length 0, at which libcurl measures the string itself; data() ends in
    // a null, so the result is empty too. "a b&c" becomes a%20b%26c.
    char* escaped = curl_easy_escape(handle.get(), value.data(), static_cast<int>(value.size()));
    if (escaped == nullptr) refuseFailure("libcurl could not escape a value");
    std::string text = escaped;
    curl_free(escaped);
    return text;
}

std::string apiSocket(AdminTree& tree)
{
    return toLinux(tree.getDataDir() + SOCKET_FILE);
}

AdminApiAnswer askServer(AdminTree& tree, const std::string& method, const std::string& target,
                         const nlohmann::json& body)
{
    AdminApiAnswer answer;
    if (!askRunningServer(tree, method, target, answer, body))
        refuseFailure("no running server answers at " + apiSocket(tree));
    return answer;
}

bool askRunningServer(AdminTree& tree, const std::string& method, const std::string& target, AdminApiAnswer& answer,
                      const nlohmann::json& body, const std::string& ifMatch)
{
    const std::string socketPath = apiSocket(tree);
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (handle == nullptr) refuseFailure("libcurl could not start");
    std::string received;
    // The socket path decides where the connection goes; the host here only completes the URL.
    const std::string url = "http://localhost" + target;
    curl_easy_setopt(handle.get(), CURLOPT_UNIX_SOCKET_PATH, socketPath.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl does not copy POSTFIELDS, so this string must live until the transfer is over.
    const std::string sent = body.is_null() ? std::string() : body.dump();
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto addHeader = [&headers](const std::string& line) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (longer == nullptr) refuseFailure("libcurl could not start");
        (void)headers.release();
        // The list is released before the reset, since appending returns the same head and the
        // reset would otherwise free the list it is about to keep. On a failed append, headers
        // still owns the old one.
        headers.reset(longer);
    };
    if (!body.is_null()) addHeader("Content-Type: application/json");
    if (!ifMatch.empty()) addHeader("If-Match: " + ifMatch);
    if (headers) curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
    // A null body goes out as an empty one of length 0. Setting the fields implies POST, but
    // CUSTOMREQUEST keeps the method asked for.
    if (method != "GET") {
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, sent.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(sent.size()));
    }
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, gather);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, ANSWER_SECONDS);
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(handle.get());
    // No socket, or nobody behind it: no server runs.
    if (result == CURLE_COULDNT_CONNECT) return false;
    // The request went; the edit may have been made all the same.
    if (result == CURLE_OPERATION_TIMEDOUT && method != "GET")
        refuseFailure("the server at " + socketPath + " did not answer within " + std::to_string(ANSWER_SECONDS) +
                      " seconds: whether it made the change, its log (C2000130) and a listing tell");
    if (result != CURLE_OK)
        refuseFailure("no running server answers at " + socketPath + " (" + curl_easy_strerror(result) + ")");
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    // Parsing is told not to throw and yields a discarded value instead. An empty answer is
    // discarded as well, so even a success must carry JSON.
    answer.body = nlohmann::json::parse(received, nullptr, false);
    if (answer.body.is_discarded()) refuseFailure("the server's answer is not JSON");
    return true;
}
