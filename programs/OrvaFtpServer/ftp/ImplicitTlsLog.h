#pragma once
// The records of the implicit FTPS port at the server's start: served
// (2000050), or not served and why (3000050), the main port serving on.
#include <string>

class ImplicitTlsLog {
public:
    ImplicitTlsLog() = delete;

    static const char* const REASON_NO_TLS;
    static const char* const REASON_BAD_PORT;

    static void served(int port);
    static void notServed(int port, const std::string& reason);
    // The reason a listen failed with the socket layer's error.
    static std::string listenFailure(int error);
};
