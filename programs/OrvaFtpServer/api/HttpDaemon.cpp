/*
 * Prepares the address of an HTTPS listener and collects one HTTP request over libmicrohttpd's
 * repeated calls. gather hangs a Pending on the connection's state pointer at the first call, adds
 * body parts to it, and moves the result into an ApiRequest at the call that brings no more data.
 * onCompleted then frees it, so a daemon using gather has to register that callback too.
 */
#include "HttpDaemon.h"

#include <arpa/inet.h>

#include <cstdint>
#include <utility>

#include "ApiLanguage.h"

namespace httpDaemon {

const char* const HTTPS_NOT_STARTED =
    "the HTTPS daemon did not start (the port in use, or the certificate or key not usable)";

namespace {

// What one connection's request has gathered between the daemon's calls.
struct Pending {
    std::string body;
    bool tooLarge = false;
};

MHD_Result addQuery(void* target, MHD_ValueKind, const char* key, const char* value)
{
    // A key without a value is stored as empty, and of a repeated key the last value stays.
    if (key != nullptr) (*static_cast<ApiRequest*>(target)).query[key] = value != nullptr ? value : "";
    return MHD_YES;
}

}  // namespace

bool httpsAddress(const std::string& address, int port, sockaddr_in& bound, std::string& reason)
{
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        reason = "libmicrohttpd has no TLS";
        return false;
    }
    bound = sockaddr_in {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(static_cast<uint16_t>(port));
    if (address.empty()) {
        bound.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) {
        reason = "not an IPv4 address: " + address;
        return false;
    }
    return true;
}

Gathered gather(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
                std::size_t* uploadSize, void** state, std::size_t maxBody, ApiRequest& request, bool& tooLarge)
{
    if (*state == nullptr) {
        *state = new Pending();
        return Gathered::HEAD_IN;
    }
    Pending& pending = *static_cast<Pending*>(*state);
    if (*uploadSize > 0) {
        // The flag stays set once a part overflows; the body is then not whole, so tooLarge has to
        // be looked at before it. Zeroing the size tells libmicrohttpd that the part was taken.
        if (pending.body.size() + *uploadSize > maxBody)
            pending.tooLarge = true;
        else
            pending.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return Gathered::BODY_PART;
    }
    request.method = method;
    request.path = url;
    request.body = std::move(pending.body);
    request.language = ApiLanguage::languageOf(
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_LANGUAGE));
    const char* ifMatch = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_MATCH);
    request.ifMatch = ifMatch != nullptr ? ifMatch : "";
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, addQuery, &request);
    tooLarge = pending.tooLarge;
    return Gathered::COMPLETE;
}

void onCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    // Deleting null does nothing, which covers a request that ended before gather made its state.
    delete static_cast<Pending*>(*state);
    *state = nullptr;
}

}  // namespace httpDaemon
