#pragma once
// What every WebDAV session of one listener shares, set by the server
// that makes them: the path WebDAV is served under, the web client's path
// and pages (see WebDavServerThreadClient.cpp), and how the TLS layer
// (GnuTLS, libmicrohttpd's) gets its certificate at each handshake and
// learns of each connection's start and close (the server's certificate
// store holds a connection's pair for as long as it lives).
#include <gnutls/abstract.h>
#include <microhttpd.h>

#include <string>

namespace orva3::webdav {

struct WebListener {
    // URLs below it are WebDAV's ("/dav": "/dav/a.txt" is the home's
    // "/a.txt"); others are answered 404.
    std::string prefix = "/dav";
    // The web client's path ("/app": its pages below it, its API below
    // "/app/api"); empty: no web client.
    std::string clientPrefix;
    // The web client's page of a name below clientPrefix ("index.html"):
    // its bytes and type; false for none.
    bool (*clientPage)(const std::string& name, std::string& body, std::string& type) = nullptr;
    // Where share links are served ("/s": "/s/TOKEN" a share's page, its
    // API below "/s/TOKEN/api"); empty: none.
    std::string sharePrefix;
    // The realm a Basic challenge names.
    std::string realm = "WebDAV";
    // MHD_OPTION_HTTPS_CERT_CALLBACK's function; null: no session serves.
    gnutls_certificate_retrieve_function2* certificate = nullptr;
    // Told of each connection's start and close (its socket context is
    // the callee's); may be null.
    void (*connectionNotified)(MHD_Connection* connection, void** socketContext,
                               MHD_ConnectionNotificationCode code) = nullptr;
};

}  // namespace orva3::webdav
