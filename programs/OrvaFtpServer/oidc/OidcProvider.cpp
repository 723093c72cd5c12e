/*
 * Asks an OpenID Connect provider for its endpoints, its signing keys and an ID token, and keeps
 * the first two for a while. Requests go through ask, which checks the address and runs libcurl,
 * and then jsonAnswer, which accepts a 200 with a JSON object and turns anything else into a
 * reason. keysFor and redeem both begin with discover, so they work on endpoints whose issuer and
 * addresses were checked. The kept issuer, endpoints and keys change together under the lock,
 * which is released before a request and taken again to store its result.
 */
#include "OidcProvider.h"

#include <curl/curl.h>

#include <memory>

#include <win32/time.h>

namespace {

// What one request brought back. The status stays 0 when no response came, and tooLarge tells an
// answer cut off by gather from a network failure.
struct Answer {
    long status = 0;
    std::string body;
    bool tooLarge = false;
};

// libcurl's write callback, run once per piece of the body. Returning fewer bytes than were handed
// over makes curl_easy_perform fail.
std::size_t gather(char* data, std::size_t size, std::size_t count, void* target)
{
    Answer& answer = *static_cast<Answer*>(target);
    // Tested before appending, so the body stays within 1,048,576 bytes: with 1,048,000 held, a
    // piece of 576 is taken and one of 577 ends the transfer.
    if (answer.body.size() + size * count > OidcProvider::MOST_ANSWER_BYTES) {
        answer.tooLarge = true;
        return 0;  // ends the transfer
    }
    answer.body.append(data, size * count);
    return size * count;
}

// One request to the provider: a GET, or a POST of the form when one is
// given (with the client's credentials in basic authentication when it has
// a secret).
bool ask(const OidcProvider::Settings& settings, const std::string& url, const std::string* form, Answer& answer,
         std::string& reason)
{
    // Requests may start on several threads at once, and libcurl's global set-up has to be
    // finished before the first handle is made.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The address is tested here as well as in discover, because the discovery address comes from
    // the settings and has not passed the test there.
    if (!OidcProvider::reachable(url)) {
        reason = "the provider's address " + url + " is neither https:// nor http:// on loopback";
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (curl == nullptr) {
        reason = "libcurl could not begin a request";
        return false;
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect would lead to an address reachable has not seen. Left unfollowed, a 302 comes
    // back as the status and jsonAnswer turns it down.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, OidcProvider::TIMEOUT_SECONDS);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, gather);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    if (!settings.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    if (form != nullptr) {
        // libcurl keeps the pointer and does not copy the form, so the caller's string must live
        // until the request is done. Setting it also makes the request a POST.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form->c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
        if (!settings.clientSecret.empty()) {
            // client_secret_basic: each part form-encoded first.
            char* user = curl_easy_escape(handle, settings.clientId.c_str(), static_cast<int>(settings.clientId.size()));
            // Encoding keeps the separator of basic authentication clear: a secret "a:b" is sent
            // as "a%3Ab".
            char* secret = curl_easy_escape(handle, settings.clientSecret.c_str(),
                                            static_cast<int>(settings.clientSecret.size()));
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(handle, CURLOPT_USERNAME, user != nullptr ? user : "");
            curl_easy_setopt(handle, CURLOPT_PASSWORD, secret != nullptr ? secret : "");
            // libcurl copied the user name and password when they were set, so both can be freed
            // before the request runs.
            curl_free(user);
            curl_free(secret);
        }
    }
    const CURLcode code = curl_easy_perform(handle);
    // Unlike the strings, the header list is not copied, so it is freed after the request and not
    // sooner.
    curl_slist_free_all(headers);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    // Must come before the test of code: gather's early end also yields a libcurl error, which
    // would be reported as a provider that cannot be reached.
    if (answer.tooLarge) {
        reason = "the provider's answer at " + url + " is too large";
        return false;
    }
    if (code != CURLE_OK) {
        reason = "the provider at " + url + " cannot be reached: " + curl_easy_strerror(code);
        return false;
    }
    return true;
}

// Judges the status before the shape, so a 502 with an HTML page is reported as a 502 and not as
// bad JSON.
bool jsonAnswer(const Answer& answer, const std::string& url, nlohmann::json& object, std::string& reason)
{
    // With exceptions turned off, text that is no JSON gives a discarded value, for which
    // is_object() is false.
    object = nlohmann::json::parse(answer.body, nullptr, false);
    if (answer.status != 200) {
        // The provider's own error code says why (invalid_grant...), never
        // anything secret.
        const std::string error = object.is_object() && object.contains("error") && object["error"].is_string()
                                      ? object["error"].get<std::string>()
                                      : std::string();
        reason = "the provider answered " + std::to_string(answer.status) + " at " + url +
                 (error.empty() ? std::string() : " (" + error + ")");
        return false;
    }
    if (!object.is_object()) {
        reason = "the provider's answer at " + url + " is no JSON object";
        return false;
    }
    return true;
}

// A member that is missing or of another type reads as empty, so callers have one case to test.
// The value passed must be an object, which jsonAnswer has established for its callers.
std::string textOf(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Lets an issuer set with a closing slash be joined to the well-known path without a double slash.
std::string withoutSlash(std::string text)
{
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

bool OidcProvider::reachable(const std::string& url)
{
    if (url.compare(0, 8, "https://") == 0) return url.size() > 8;
    if (url.compare(0, 7, "http://") != 0) return false;
    const std::string rest = url.substr(7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // In "localhost:80@elsewhere" the host is elsewhere, yet the cut at the colon below would read
    // localhost.
    if (authority.find('@') != std::string::npos) return false;
    // An IPv6 host holds colons itself, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", "localhost:8080" gives "localhost".
    const std::string host =
        authority.front() == '[' ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.find(':'));
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

long long OidcProvider::now() const
{
    if (clock != nullptr) return clock();
    return static_cast<long long>(GetTickCount64() / 1000);
}

bool OidcProvider::discover(const Settings& settings, Endpoints& found, std::string& reason)
{
    {
        // The block ends the lock before the request. Two threads finding the cache old may
        // therefore both ask, and the later one's result is kept.
        std::lock_guard<std::mutex> guard(lock);
        // An age of 3599 seconds still answers from the cache, 3600 asks again. Another issuer in
        // the settings asks at once.
        if (keptIssuer == settings.issuer && now() - discovered < CACHE_SECONDS) {
            found = endpoints;
            return true;
        }
    }
    // The slash is dropped for the address alone. The issuer test below uses the setting as
    // written, so one ending in a slash does not match a document naming it without.
    const std::string url = withoutSlash(settings.issuer) + "/.well-known/openid-configuration";
    Answer answer;
    nlohmann::json document;
    if (!ask(settings, url, nullptr, answer, reason) || !jsonAnswer(answer, url, document, reason)) return false;
    // A document of another issuer would have tokens of that issuer taken.
    if (textOf(document, "issuer") != settings.issuer) {
        reason = "the discovery document at " + url + " names another issuer (" + textOf(document, "issuer") + ")";
        return false;
    }
    Endpoints read{textOf(document, "authorization_endpoint"), textOf(document, "token_endpoint"),
                   textOf(document, "jwks_uri")};
    // This also catches a missing endpoint: textOf reads it as empty, and an empty address is not
    // reachable.
    for (const std::string* each : {&read.authorization, &read.token, &read.keys})
        if (!reachable(*each)) {
            reason = "the discovery document at " + url + " lacks an endpoint or names one neither https:// nor "
                     "http:// on loopback";
            return false;
        }
    std::lock_guard<std::mutex> guard(lock);
    // Keys of the former issuer must not check tokens of the new one. The fetch time is set 3601
    // seconds back, past both bounds, so the next keysFor fetches.
    if (keptIssuer != settings.issuer) {
        keys = nlohmann::json();
        keysFetched = now() - CACHE_SECONDS - 1;
    }
    keptIssuer = settings.issuer;
    endpoints = read;
    discovered = now();
    found = read;
    return true;
}

bool OidcProvider::fetchKeys(const Settings& settings, const std::string& uri, nlohmann::json& fetched,
                             std::string& reason)
{
    Answer answer;
    if (!ask(settings, uri, nullptr, answer, reason) || !jsonAnswer(answer, uri, fetched, reason)) return false;
    // Checked before keysFor stores anything, so an answer without a key list leaves the kept set
    // as it was.
    if (!fetched.contains("keys") || !fetched["keys"].is_array()) {
        reason = "the provider's key set at " + uri + " holds no keys";
        return false;
    }
    return true;
}

bool OidcProvider::keysFor(const Settings& settings, const std::string& keyId, nlohmann::json& found,
                           std::string& reason)
{
    Endpoints where;
    if (!discover(settings, where, reason)) return false;
    const auto has = [&keyId](const nlohmann::json& set) {
        if (!set.is_object() || !set.contains("keys")) return false;
        // A token without a key id rules no key out, so a kept set that is still fresh will do.
        if (keyId.empty()) return true;
        for (const auto& key : set["keys"])
            if (key.is_object() && key.value("kid", std::string()) == keyId) return true;
        return false;
    };
    {
        std::lock_guard<std::mutex> guard(lock);
        // For a key the set knows, an age of 100 seconds uses the set and 3600 fetches. For one it
        // lacks, 20 seconds returns the set as it is and 100 fetches.
        const long long age = now() - keysFetched;
        const bool fresh = age < CACHE_SECONDS;
        // Kept and knowing the key: used. Lacking it: fetched again, but not
        // more often than the bound; the kept set then answers (and the
        // token's key stays unknown).
        if ((fresh && has(keys)) || (age < REFETCH_SECONDS && keys.is_object())) {
            found = keys;
            return true;
        }
    }
    nlohmann::json fetched;
    // A failed fetch leaves keysFetched alone, so it does not count towards the bound and the next
    // call may ask again.
    if (!fetchKeys(settings, where.keys, fetched, reason)) return false;
    std::lock_guard<std::mutex> guard(lock);
    keys = fetched;
    keysFetched = now();
    found = fetched;
    return true;
}

bool OidcProvider::redeem(const Settings& settings, const std::string& code, const std::string& verifier,
                          const std::string& redirect, std::string& idToken, std::string& reason, bool& refused)
{
    refused = false;
    Endpoints where;
    if (!discover(settings, where, reason)) return false;
    // This handle sends nothing; it serves curl_easy_escape, while ask makes its own for the
    // request.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> escaper(curl_easy_init(), curl_easy_cleanup);
    if (escaper == nullptr) {
        reason = "libcurl could not begin a request";
        return false;
    }
    const auto escaped = [&escaper](const std::string& text) {
        char* made = curl_easy_escape(escaper.get(), text.c_str(), static_cast<int>(text.size()));
        std::string result = made != nullptr ? made : "";
        curl_free(made);
        return result;
    };
    std::string form = "grant_type=authorization_code&code=" + escaped(code) + "&redirect_uri=" + escaped(redirect) +
                       "&code_verifier=" + escaped(verifier);
    // A public client names itself in the form; one with a secret by its
    // basic authentication.
    if (settings.clientSecret.empty()) form += "&client_id=" + escaped(settings.clientId);
    Answer answer;
    nlohmann::json tokens;
    if (!ask(settings, where.token, &form, answer, reason)) return false;
    if (!jsonAnswer(answer, where.token, tokens, reason)) {
        // A 400 with invalid_grant sets refused; a 503, or a 200 that is no JSON object, leaves it
        // false. OidcSignOn::finish chooses between REFUSED and PROVIDER_AWAY by it.
        refused = answer.status >= 400 && answer.status < 500;
        return false;
    }
    idToken = textOf(tokens, "id_token");
    if (idToken.empty()) {
        reason = "the provider's token answer holds no ID token";
        return false;
    }
    return true;
}
