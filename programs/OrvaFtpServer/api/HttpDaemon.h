#pragma once
// What the admin API's daemons and the web console's share of
// libmicrohttpd: the address an HTTPS listener binds, and the gathering of
// one request between the daemon's calls into an ApiRequest.
//
// Threads: the gathering runs on whichever thread the daemon calls from;
// each request's state is its connection's alone.
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "ApiExchange.h"

namespace httpDaemon {

// Why an HTTPS daemon that was asked for did not start.
extern const char* const HTTPS_NOT_STARTED;

// The IPv4 address (empty: every address) and port for an HTTPS daemon,
// once libmicrohttpd is known to speak TLS. False with why in reason.
bool httpsAddress(const std::string& address, int port, sockaddr_in& bound, std::string& reason);

// One call of a daemon's request callback, as far as the request is
// gathered: HEAD_IN on the first call (the head is in), BODY_PART while the
// body comes (its part taken), COMPLETE on the last, with the request in
// request. A body larger than maxBody is dropped and marked too large.
enum class Gathered { HEAD_IN, BODY_PART, COMPLETE };
Gathered gather(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
                std::size_t* uploadSize, void** state, std::size_t maxBody, ApiRequest& request, bool& tooLarge);

// The daemon's MHD_OPTION_NOTIFY_COMPLETED callback for gather's state.
void onCompleted(void* unused, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code);

}  // namespace httpDaemon
